// Ini parsing over the file's own lines, and the atomic save: a pending file in the same
// folder, flushed to disk, then moved over the old one.
#include "platform/ini_file.h"

#include "platform/file_io.h"
#include "platform/pending_file.h"

#include <cerrno>
#include <string_view>

namespace platform {

namespace {

// The UTF-8 byte order mark. load notes whether the file had one, and save writes it back.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Larger files are not settings files; refusing them bounds the memory a read takes.
constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

std::string_view trim(std::string_view text)
{
    // Only spaces and tabs are trimmed, so "  a b\t" gives "a b". An all-blank text gives an empty
    // view.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool sameName(std::string_view a, std::string_view b)
{
    // Case is ignored for ASCII letters only, so "Main" equals "MAIN". Other bytes must be
    // identical.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

enum class LineKind { Other, Section, Entry };

// The views point into the parsed line, so they are valid only while that string lives unchanged.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name; // the section name or the key
    std::string_view value;
};

// A stored line without the CR of its CR LF line end.
std::string_view withoutCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool blank(std::string_view line) { return trim(withoutCr(line)).empty(); }

// Blank lines, comments and lines without '=' are kept but carry nothing.
ParsedLine parse(std::string_view line)
{
    const std::string_view text = trim(withoutCr(line));
    if (text.empty() || text.front() == ';')
        return {};
    if (text.front() == '[') {
        const auto close = text.find(']');
        // The name is what lies between "[" and the first "]", trimmed, so "[ Main ] ;x" gives
        // "Main". Without a "]", the rest of the line is the name.
        return {LineKind::Section, trim(text.substr(1, close == std::string_view::npos ? close : close - 1)), {}};
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return {};
    // The split is at the first "=", so "key = a=b" gives key "key" and value "a=b". A ";" after
    // the value stays part of the value.
    return {LineKind::Entry, trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
}

bool oneLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

bool writableNames(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string_view trimmedKey = trim(key);
    // Refuses names that would read back differently. A "]" in the section ends the header early,
    // and a key with "=" splits at it. A key starting with ";" or "[" reads as a comment or
    // header. A line break in any of the three starts a new line.
    return oneLine(section) && section.find(']') == std::string::npos && oneLine(key) &&
           !trimmedKey.empty() && trimmedKey.find('=') == std::string_view::npos &&
           trimmedKey.front() != ';' && trimmedKey.front() != '[' && oneLine(value);
}

} // namespace

// The file is read once here. Reads later use the lines in memory, and writes start from them.
IniFile::IniFile(std::string path) : path_(std::move(path)) { load(); }

void IniFile::load()
{
    const int file = openFile(path_.c_str(), Access::Read, Creation::OpenExisting);
    if (file == invalidFile) {
        // A missing file is not an error: the lines stay empty and the first write creates the
        // file. Any other open failure sets unreadable_, which makes WriteString and DeleteKey
        // refuse.
        unreadable_ = lastError() != ENOENT;
        return;
    }
    const int64_t size = fileSize(file);
    std::string content;
    // A failed size lookup, a file over kMaxFileSize or a short read all mark the file unreadable.
    if (size >= 0 && size <= kMaxFileSize) {
        content.resize(static_cast<size_t>(size));
        unreadable_ = readFile(file, content.data(), size) != size;
    } else {
        unreadable_ = true;
    }
    closeFile(file);
    if (unreadable_)
        return;

    std::string_view rest = content;
    if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        byteOrderMark_ = true;
        rest.remove_prefix(kByteOrderMark.size());
    }
    const auto firstBreak = rest.find('\n');
    // Only the first line decides: a CR before its LF makes new lines CR LF. Otherwise lineEnd_
    // keeps the value it had.
    if (firstBreak != std::string_view::npos && firstBreak > 0 && rest[firstBreak - 1] == '\r')
        lineEnd_ = "\r\n";
    // Lines are stored without their LF but with any CR, so "a\r\nb" gives "a\r" and "b" with
    // lastLineEnded_ false. A final LF leaves no empty last line and lastLineEnded_ unchanged.
    while (!rest.empty()) {
        const auto lineBreak = rest.find('\n');
        lines_.emplace_back(rest.substr(0, lineBreak));
        if (lineBreak == std::string_view::npos) {
            lastLineEnded_ = false;
            break;
        }
        rest.remove_prefix(lineBreak + 1);
    }
}

// Only the CR is added here. save puts the LF between lines.
std::string IniFile::newLine(std::string text) const
{
    if (lineEnd_ == "\r\n")
        text += '\r';
    return text;
}

void IniFile::insertLine(std::vector<std::string>& lines, bool& lastLineEnded, size_t at, std::string text) const
{
    // The last line gets its line end once it is no longer last.
    if (at == lines.size() && !lastLineEnded) {
        // A CR is added only when the old last line does not already end in one.
        if (withoutCr(lines.back()).size() == lines.back().size())
            lines.back() = newLine(std::move(lines.back()));
        lastLineEnded = true;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), newLine(std::move(text)));
}

bool IniFile::save(const std::vector<std::string>& lines, bool lastLineEnded) const
{
    std::string content = byteOrderMark_ ? std::string(kByteOrderMark) : std::string();
    // Every line but the last is followed by an LF. The last gets one only when lastLineEnded is
    // set.
    for (size_t i = 0; i < lines.size(); ++i) {
        content += lines[i];
        if (i + 1 < lines.size() || lastLineEnded)
            content += '\n';
    }

    PendingFile file;
    if (file.create(path_) != 0)
        return false;
    file.writer().write(content.data(), content.size());
    return file.finish(Replace::Overwrite, Durability::Synced) == 0;
}

int IniFile::findKey(const std::vector<std::string>& lines, const std::string& section, const std::string& key) const
{
    const std::string_view wantedKey = trim(key);
    bool inSection = false;
    // A header resets inSection, so every appearance of the section is searched and the first
    // match wins. A key before the first header belongs to no section and is never found.
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = parse(lines[i]);
        if (parsed.kind == LineKind::Section)
            inSection = sameName(parsed.name, trim(section));
        else if (inSection && parsed.kind == LineKind::Entry && sameName(parsed.name, wantedKey))
            return static_cast<int>(i);
    }
    return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const int line = findKey(lines_, section, key);
    // The value comes back trimmed, with no quotes removed. The default is returned when the
    // section or key is missing.
    return line < 0 ? defaultValue : std::string(parse(lines_[static_cast<size_t>(line)]).value);
}

bool IniFile::SectionExists(const std::string& section) const
{
    for (const std::string& line : lines_) {
        const ParsedLine parsed = parse(line);
        if (parsed.kind == LineKind::Section && sameName(parsed.name, trim(section)))
            return true;
    }
    return false;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return findKey(lines_, section, key) >= 0;
}

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (unreadable_ || !writableNames(section, key, value))
        return false;
    // The work is done on a copy, so lines_ and lastLineEnded_ change only after save succeeds. A
    // failed save leaves memory matching the file on disk.
    std::vector<std::string> lines = lines_;
    bool lastLineEnded = lastLineEnded_;
    const int existing = findKey(lines, section, key);
    if (existing >= 0) {
        std::string& line = lines[static_cast<size_t>(existing)];
        // The key keeps the spelling the file gave it, the line its line end.
        const bool crLineEnd = line.size() > withoutCr(line).size();
        // "  Port = 80\r" written with 90 becomes "Port=90\r": the spaces around "=" go.
        line = std::string(parse(line).name) + "=" + value + (crLineEnd ? "\r" : "");
    } else {
        const std::string entry = std::string(trim(key)) + "=" + value;
        // A new key goes after the last non-blank line of the section's first appearance.
        int insertAt = -1;
        bool inSection = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const ParsedLine parsed = parse(lines[i]);
            if (parsed.kind == LineKind::Section) {
                // Once the section has been found, the next header ends the search, so only its
                // first appearance receives the key.
                if (insertAt >= 0)
                    break;
                inSection = sameName(parsed.name, trim(section));
            }
            // For "[A]", "x=1", "", "[B]", insertAt becomes 2 after "x=1". The blank line leaves
            // it there, and "[B]" stops the scan, so the entry lands right after "x=1".
            if (inSection && !blank(lines[i]))
                insertAt = static_cast<int>(i) + 1;
        }
        if (insertAt >= 0) {
            insertLine(lines, lastLineEnded, static_cast<size_t>(insertAt), entry);
        } else {
            // A missing section is added at the end, after a blank separator unless the file
            // already ends with a blank line.
            if (!lines.empty() && !blank(lines.back()))
                insertLine(lines, lastLineEnded, lines.size(), "");
            insertLine(lines, lastLineEnded, lines.size(), "[" + std::string(trim(section)) + "]");
            insertLine(lines, lastLineEnded, lines.size(), entry);
        }
    }
    if (!save(lines, lastLineEnded))
        return false;
    lines_ = std::move(lines);
    lastLineEnded_ = lastLineEnded;
    return true;
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    if (unreadable_)
        return false;
    std::vector<std::string> lines = lines_;
    bool lastLineEnded = lastLineEnded_;
    bool removed = false;
    // Each pass erases the first match left, so every copy of the key in every appearance of the
    // section goes.
    for (int line; (line = findKey(lines, section, key)) >= 0; removed = true) {
        // Without its last line the file ends with the line end of the one before.
        if (static_cast<size_t>(line) + 1 == lines.size())
            lastLineEnded = true;
        lines.erase(lines.begin() + line);
    }
    // When there is nothing to remove, the call succeeds and the file is not rewritten.
    if (!removed)
        return true;
    if (!save(lines, lastLineEnded))
        return false;
    lines_ = std::move(lines);
    lastLineEnded_ = lastLineEnded;
    return true;
}

} // namespace platform
