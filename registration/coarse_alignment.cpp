// Coarse 4-degree alignment of levelled stations: circular correlation of the wall-direction
// histograms gives the headings, a 2D correlation (by FFT) of the walls seen from above the
// horizontal position, and 1D correlations of floor and ceiling heights the vertical offset.
#include "registration/coarse_alignment.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace registration {

namespace {

constexpr double kPi = std::numbers::pi;
// The histogram starts at -pi, so bin b covers headings from -180 + b/2 degrees.
constexpr int kHeadingBins = 720;            // half a degree
constexpr float kWallNormalZ = 0.3f;         // |nz| below: a wall
constexpr float kFloorNormalZ = 0.9f;        // |nz| above: a floor or ceiling
constexpr float kCoarseReach = 40.0f;        // walls further away add little but noise
// Together with the 2048 bins of heightOffset, this covers ±20.48 m around the station.
constexpr double kHeightBin = 0.02;
constexpr int kMaxHeadings = 8;
// Metres, compared with the length of the horizontal translation only.
constexpr double kGpsTolerance = 10.0;

using Image = Eigen::MatrixXf;  // rows: y cells, columns: x cells

// A normal that is nearly horizontal belongs to a vertical surface.
bool isWall(const Eigen::Vector3f& n) { return std::abs(n.z()) < kWallNormalZ; }

std::vector<double> headingHistogram(const StationCloud& cloud)
{
    std::vector<double> histogram(kHeadingBins, 0.0);
    for (size_t i = 0; i < cloud.points.size(); ++i) {
        const Eigen::Vector3f& n = cloud.normals[i];
        if (!isWall(n))
            continue;
        double angle = std::atan2(double(n.y()), double(n.x()));
        // Examples: angle -pi falls in bin 0, angle 0 in bin 360, and angle pi in bin 720, which
        // the modulo below wraps back to 0. The double modulo also turns any negative bin into a
        // valid one.
        int bin = int(std::floor((angle + kPi) / (2 * kPi) * kHeadingBins));
        histogram[size_t((bin % kHeadingBins + kHeadingBins) % kHeadingBins)] += 1.0;
    }
    // A Gaussian of two bins, so that a wall slightly off in either station still meets.
    std::vector<double> smooth(kHeadingBins, 0.0);
    // The weights sum to 1, so smoothing keeps the total count. Indices wrap around, since
    // headings are circular.
    const double kernel[] = {0.06, 0.24, 0.40, 0.24, 0.06};
    for (int i = 0; i < kHeadingBins; ++i) {
        for (int k = -2; k <= 2; ++k)
            smooth[size_t(i)] += kernel[k + 2] * histogram[size_t((i + k + kHeadingBins) % kHeadingBins)];
    }
    return smooth;
}

// Headings (radians) at the local maxima of the circular correlation, strongest first, refined
// between bins by a parabola.
std::vector<double> headingCandidates(const StationCloud& first, const StationCloud& second)
{
    const std::vector<double> a = headingHistogram(first), b = headingHistogram(second);
    std::vector<double> correlation(kHeadingBins, 0.0);
    // Shift s pairs a[i] with b[i - s], so a peak at s means the second station's wall directions
    // turned by s half-degree bins meet the first's. This takes 720 × 720 products per station
    // pair.
    for (int shift = 0; shift < kHeadingBins; ++shift) {
        double sum = 0;
        for (int i = 0; i < kHeadingBins; ++i)
            sum += a[size_t(i)] * b[size_t((i - shift + kHeadingBins) % kHeadingBins)];
        correlation[size_t(shift)] = sum;
    }
    const double best = *std::max_element(correlation.begin(), correlation.end());
    std::vector<std::pair<double, double>> peaks;  // value, heading
    for (int i = 0; i < kHeadingBins; ++i) {
        const double left = correlation[size_t((i + kHeadingBins - 1) % kHeadingBins)];
        const double centre = correlation[size_t(i)];
        const double right = correlation[size_t((i + 1) % kHeadingBins)];
        // A peak must be positive, at least 30% of the strongest, at least its left neighbour and
        // strictly above its right one. On a flat top, only the last bin of the plateau qualifies,
        // so each plateau counts once.
        if (!(centre > 0) || centre < left || centre <= right || centre < 0.3 * best)
            continue;
        const double curvature = left - 2 * centre + right;
        // The vertex of the parabola through the three values. For example, left 2, centre 4 and
        // right 3 give curvature -3 and an offset of +1/6 bin toward the right.
        const double offset = curvature < 0 ? 0.5 * (left - right) / curvature : 0.0;
        peaks.push_back({centre, (i + offset) * 2 * kPi / kHeadingBins});
    }
    std::sort(peaks.begin(), peaks.end(), [](auto& x, auto& y) { return x.first > y.first; });
    std::vector<double> headings;
    for (size_t i = 0; i < peaks.size() && int(i) < kMaxHeadings; ++i)
        headings.push_back(peaks[i].second);
    return headings;
}

// Walls seen from above in two channels (facing along the first station's main wall direction
// or across it), centred on the station, rotated by heading.
struct WallImages {
    Image channel[2];
};

// Points and normals are turned about z by heading, and the origin goes to cell (size/2, size/2).
// A wall whose turned normal lies within 45 degrees of mainDirection, up to sign, goes to channel
// 0; every other wall goes to channel 1.
WallImages wallImages(const StationCloud& cloud, double heading, double mainDirection, float cell, int size)
{
    WallImages images;
    for (Image& image : images.channel)
        image = Image::Zero(size, size);
    const float c = float(std::cos(heading)), s = float(std::sin(heading));
    const float cm = float(std::cos(mainDirection)), sm = float(std::sin(mainDirection));
    for (size_t i = 0; i < cloud.points.size(); ++i) {
        const Eigen::Vector3f& n = cloud.normals[i];
        const Eigen::Vector3f& p = cloud.points[i];
        if (!isWall(n) || p.head<2>().norm() > kCoarseReach)
            continue;
        const float x = c * p.x() - s * p.y(), y = s * p.x() + c * p.y();
        const float nx = c * n.x() - s * n.y(), ny = s * n.x() + c * n.y();
        // std::floor sends small negatives to the cell below. For example, x = -0.01 with cell
        // 0.08 gives column -1 + 256 = 255.
        const int column = int(std::floor(x / cell)) + size / 2, row = int(std::floor(y / cell)) + size / 2;
        if (column < 0 || row < 0 || column >= size || row >= size)
            continue;
        const int channel = std::abs(nx * cm + ny * sm) >= 0.7071f ? 0 : 1;
        // Occupied or not: near walls are seen with many more points than far ones.
        images.channel[channel](row, column) = 1.0f;
    }
    return images;
}

// Spreads each occupied cell onto its neighbours, so that a heading a little off still meets.
Image blurred(const Image& image)
{
    Image out = Image::Zero(image.rows(), image.cols());
    for (int r = 1; r + 1 < image.rows(); ++r) {
        for (int c = 1; c + 1 < image.cols(); ++c) {
            if (image(r, c) == 0)
                continue;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    out(r + dr, c + dc) = std::max(out(r + dr, c + dc), (dr == 0 && dc == 0) ? 1.0f : 0.5f);
        }
    }
    return out;
}

using Spectrum = Eigen::MatrixXcf;

// A separable 2D transform: every row first, then every column. The image must be square, since n
// comes from the row count alone.
Spectrum forward2d(const Image& image, Eigen::FFT<float>& fft)
{
    const int n = int(image.rows());
    Spectrum rowsDone(n, n);
    std::vector<float> rowIn(static_cast<size_t>(n));
    std::vector<std::complex<float>> rowOut;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            rowIn[size_t(c)] = image(r, c);
        fft.fwd(rowOut, rowIn);
        for (int c = 0; c < n; ++c)
            rowsDone(r, c) = rowOut[size_t(c)];
    }
    std::vector<std::complex<float>> columnIn(static_cast<size_t>(n)), columnOut;
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r)
            columnIn[size_t(r)] = rowsDone(r, c);
        fft.fwd(columnOut, columnIn);
        for (int r = 0; r < n; ++r)
            rowsDone(r, c) = columnOut[size_t(r)];
    }
    return rowsDone;
}

// Columns are inverted first, then rows. Only the real part is kept, because the correlation of
// two real images is real.
Image inverse2d(const Spectrum& spectrum, Eigen::FFT<float>& fft)
{
    const int n = int(spectrum.rows());
    Spectrum columnsDone(n, n);
    std::vector<std::complex<float>> in(static_cast<size_t>(n)), out;
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r)
            in[size_t(r)] = spectrum(r, c);
        fft.inv(out, in);
        for (int r = 0; r < n; ++r)
            columnsDone(r, c) = out[size_t(r)];
    }
    Image image(n, n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            in[size_t(c)] = columnsDone(r, c);
        fft.inv(out, in);
        for (int c = 0; c < n; ++c)
            image(r, c) = out[size_t(c)].real();
    }
    return image;
}

struct Placement {
    Eigen::Vector2d translation;
    double score = 0;
};

// The translation of the rotated second station's walls onto the first's: the peak of their
// cross-correlation, refined between cells by a parabola each way.
class WallCorrelator {
public:
    // The first station's images are made at heading 0, blurred and transformed once, then reused
    // for every heading that place tries. second_ is a reference, so that cloud must outlive the
    // correlator.
    WallCorrelator(const StationCloud& first, const StationCloud& second, double mainDirection, float cell, int size)
        : second_(second), mainDirection_(mainDirection), cell_(cell), size_(size)
    {
        const WallImages images = wallImages(first, 0.0, mainDirection, cell, size);
        for (int k = 0; k < 2; ++k) {
            const Image spread = blurred(images.channel[k]);
            firstEnergy_ += spread.squaredNorm();
            firstSpectrum_[k] = forward2d(spread, fft_);
        }
    }

    // Multiplying one spectrum by the other's conjugate gives their circular cross-correlation.
    // The two channels are summed, so only walls facing the same way add to the peak.
    Placement place(double heading)
    {
        const WallImages images = wallImages(second_, heading, mainDirection_, cell_, size_);
        Spectrum product = Spectrum::Zero(size_, size_);
        double secondEnergy = 0;
        for (int k = 0; k < 2; ++k) {
            secondEnergy += images.channel[k].squaredNorm();
            product += firstSpectrum_[k].cwiseProduct(forward2d(images.channel[k], fft_).conjugate());
        }
        const Image correlation = inverse2d(product, fft_);
        Eigen::Index row = 0, column = 0;
        const float peak = correlation.maxCoeff(&row, &column);
        // Indices wrap, so a peak on an edge takes its neighbours from the opposite side.
        const auto at = [&](Eigen::Index r, Eigen::Index c) {
            return double(correlation((r + size_) % size_, (c + size_) % size_));
        };
        const auto refine = [](double left, double centre, double right) {
            const double curvature = left - 2 * centre + right;
            // The shift is clamped to half a cell, so the refinement never moves past a
            // neighbouring cell.
            return curvature < 0 ? std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5) : 0.0;
        };
        const double dc = refine(at(row, column - 1), peak, at(row, column + 1));
        const double dr = refine(at(row - 1, column), peak, at(row + 1, column));
        // Shifts past half the image are negative ones (the correlation is circular).
        double sx = double(column) + dc, sy = double(row) + dr;
        // For example, with size 512 a peak in column 500 means -12 cells, which is -12 × cell
        // metres.
        if (sx >= size_ / 2.0)
            sx -= size_;
        if (sy >= size_ / 2.0)
            sy -= size_;
        Placement placement;
        placement.translation = Eigen::Vector2d(sx * cell_, sy * cell_);
        // The energies make the score a normalised correlation. It is 0 when either station has no
        // wall cells.
        const double norm = std::sqrt(firstEnergy_ * secondEnergy);
        placement.score = norm > 0 ? double(peak) / norm : 0.0;
        return placement;
    }

private:
    const StationCloud& second_;
    double mainDirection_;
    float cell_;
    int size_;
    Eigen::FFT<float> fft_;
    Spectrum firstSpectrum_[2];
    double firstEnergy_ = 0;
};

double mainWallDirection(const StationCloud& cloud)
{
    const std::vector<double> histogram = headingHistogram(cloud);
    const auto best = std::max_element(histogram.begin(), histogram.end()) - histogram.begin();
    // The centre of the strongest bin, mapped back to [-pi, pi). For example, bin 360 gives 0.25
    // degrees.
    return (double(best) + 0.5) * 2 * kPi / kHeadingBins - kPi;
}

// The image side (a power of two) and cell that hold both stations' walls without wrapping.
void imageGeometry(const StationCloud& first, const StationCloud& second, int size, float minimumCell, float& cell)
{
    // Each reach is capped at kCoarseReach, and half the image then spans the summed reach. For
    // example, both reaches at 40 with size 512 give a 0.3125 m cell, while reaches of 5 would
    // give 0.039 m and are raised to the minimum.
    const float reach = std::min(first.reach, kCoarseReach) + std::min(second.reach, kCoarseReach);
    cell = std::max(minimumCell, 2.0f * reach / float(size));
}

} // namespace

// The vertical offset that lays the second's floors and ceilings onto the first's.
double heightOffset(const StationCloud& first, const StationCloud& second)
{
    constexpr int bins = 2048;  // +-20 m
    const auto histogram = [&](const StationCloud& cloud, bool up) {
        std::vector<double> h(bins, 0.0);
        for (size_t i = 0; i < cloud.points.size(); ++i) {
            const float nz = cloud.normals[i].z();
            // Floors need nz >= 0.9 and ceilings nz <= -0.9. Slanted surfaces fall in neither
            // histogram.
            if (up ? nz < kFloorNormalZ : nz > -kFloorNormalZ)
                continue;
            const int bin = int(std::floor(cloud.points[i].z() / kHeightBin)) + bins / 2;
            if (bin >= 0 && bin < bins)
                h[size_t(bin)] += 1.0;
        }
        return h;
    };
    const std::vector<double> floorsA = histogram(first, true), floorsB = histogram(second, true);
    const std::vector<double> ceilingsA = histogram(first, false), ceilingsB = histogram(second, false);
    double best = 0;
    int bestShift = 0;
    // Trace: a floor at -1.5 m in the first station falls in bin 949, and one at -1.0 m in the
    // second in bin 974. They meet at shift -25, which gives -0.5 m, the amount that moves the
    // second floor onto the first.
    for (int shift = -bins / 2; shift < bins / 2; ++shift) {
        double sum = 0;
        for (int i = std::max(0, shift); i < bins && i - shift < bins; ++i)
            sum += floorsA[size_t(i)] * floorsB[size_t(i - shift)] + ceilingsA[size_t(i)] * ceilingsB[size_t(i - shift)];
        // The strict > keeps the most negative shift among ties. With no common floor or ceiling,
        // best stays 0 and the offset is 0.
        if (sum > best) {
            best = sum;
            bestShift = shift;
        }
    }
    return bestShift * kHeightBin;
}

std::vector<CoarseCandidate> coarseCandidates(const StationCloud& first, const StationCloud& second,
                                              std::optional<double> gpsDistanceM)
{
    std::vector<CoarseCandidate> candidates;
    const std::vector<double> headings = headingCandidates(first, second);
    if (headings.empty())
        return candidates;
    constexpr int size = 512;
    float cell = 0;
    // 512 cells of at least 8 cm each, finer than the overlap test below.
    imageGeometry(first, second, size, 0.08f, cell);
    WallCorrelator correlator(first, second, mainWallDirection(first), cell, size);
    // One vertical offset is shared by every heading, since floor and ceiling heights do not
    // depend on heading.
    const double dz = heightOffset(first, second);
    for (double heading : headings) {
        const Placement placement = correlator.place(heading);
        // When a GPS distance is known, a placement whose horizontal length differs from it by
        // more than kGpsTolerance is dropped, and this can leave no candidate.
        if (gpsDistanceM && std::abs(placement.translation.norm() - *gpsDistanceM) > kGpsTolerance)
            continue;
        candidates.push_back({heading, Eigen::Vector3d(placement.translation.x(), placement.translation.y(), dz),
                              placement.score});
    }
    std::sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.score > b.score; });
    return candidates;
}

// A cheaper version of the same test for choosing pairs: 128 cells of at least 25 cm, keeping only
// the best score over the headings. The result is 0 when no heading peak is found.
double overlapScore(const StationCloud& first, const StationCloud& second)
{
    constexpr int size = 128;
    float cell = 0;
    imageGeometry(first, second, size, 0.25f, cell);
    WallCorrelator correlator(first, second, mainWallDirection(first), cell, size);
    double best = 0;
    for (double heading : headingCandidates(first, second))
        best = std::max(best, correlator.place(heading).score);
    return best;
}

} // namespace registration
