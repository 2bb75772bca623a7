// The folder listing over the platform's folder reading.
#include "core/qls_file_directory.h"

#include "core/debug.h"
#include "core/qls_file_stream.h"
#include "platform/file_system.h"

#include <utility>

namespace {

constexpr int namesGrowthStep = 16;

} // namespace

QLSFileDirectory::QLSFileDirectory() : names_(namesGrowthStep) {}

bool QLSFileDirectory::Open(const qlsCore::QLSString& path)
{
    path_ = path;
    if (Refresh())
        return true;
    path_ = "";
    return false;
}

bool QLSFileDirectory::Refresh()
{
    names_.Clear();
    const platform::FolderListing listing = platform::listFolder(path_.getCString());
    if (listing.failure == platform::ListFailure::Open) {
        dbg::show1(100, "    Error opening directory (errno: %i).", listing.error);
        return false;
    }
    if (listing.failure == platform::ListFailure::Read) {
        dbg::show1(100, "    Error calling readdir (errno: %i)", listing.error);
        return false;
    }
    for (const std::string& name : listing.names) {
        if (names_.Add(name.c_str()) < 0) {
            names_.Clear();
            return false;
        }
    }
    return true;
}

bool QLSFileDirectory::Close()
{
    names_.Clear();
    path_ = "";
    return true;
}

bool QLSFileDirectory::IsOpened() const { return !path_.IsEmpty(); }

qlsCore::QLSString QLSFileDirectory::joined(const qlsCore::QLSString& name) const
{
    qlsCore::QLSString path = path_;
    path.ForceTrailingPathDelimiter();
    return path.Append(name);
}

qlsCore::QLSString QLSFileDirectory::GetPath(int index) const
{
    if (index < 0 || index >= names_.GetCount())
        return {};
    return joined(names_[index]);
}

int QLSFileDirectory::GetSize(int index) const { return QLSFileStream::getFileSize(GetPath(index)); }

int QLSFileDirectory::GetSize(const qlsCore::QLSString& name) const
{
    return QLSFileStream::getFileSize(joined(name));
}

time_t QLSFileDirectory::GetDateTime(const qlsCore::QLSString& name) const
{
    int64_t seconds = 0;
    if (!platform::modificationTime(joined(name).getCString(), seconds))
        return 0;
    return static_cast<time_t>(seconds);
}

qlsCore::QLSStringArray QLSFileDirectory::SortByDateTime()
{
    const int count = names_.GetCount();
    // Listings are small, so the times are looked up again for every comparison, not cached.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (GetDateTime(names_[j]) < GetDateTime(names_[i]))
                std::swap(names_[i], names_[j]);
    return names_;
}
