// Windows implementation of the file-system calls, through the wide calls on UTF-8 paths.
#include "platform/file_system.h"

#include "platform/windows_text.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <io.h>
#include <random>
#include <windows.h>

namespace platform {

namespace {

// Sets EINVAL for a null name. True tells the caller to return -1.
bool noName(const char* path)
{
    if (path != nullptr)
        return false;
    errno = EINVAL;
    return true;
}

// The product's "/" delimiters, as the system's own answers are given back.
std::string withForwardDelimiters(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Six characters no other temporary name of this process has taken, random across processes.
std::string uniqueSuffix()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    // Each thread has its own generator, seeded from random_device mixed with the process ID. The
    // atomic counter is shared, so every call in the process mixes in a different count.
    thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::GetCurrentProcessId()));
    std::string suffix(6, 'x');
    unsigned value = random() ^ (counter++ * 2654435761u);
    // The six characters are the lowest six base-36 digits of value, least significant first.
    // Since 36^6 is 2,176,782,336, the top bits of the 32-bit value are not used.
    for (char& c : suffix) {
        c = letters[value % 36];
        value /= 36;
    }
    return suffix;
}

char folded(char c, bool caseSensitive)
{
    // Only ASCII A to Z are lowered. Other bytes, including those of UTF-8 sequences, compare as
    // they are.
    return caseSensitive || c < 'A' || c > 'Z' ? c : static_cast<char>(c - 'A' + 'a');
}

// One bracket expression at pattern[at] ("[...]", "[!...]", "[^...]", ranges); false when it is
// not closed, so that the "[" matches itself as fnmatch has it.
bool bracketMatches(const std::string& pattern, size_t& at, char c, bool caseSensitive, bool& matched)
{
    size_t i = at + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    bool found = false;
    // The first character after "[" or "[!" is literal even when it is "]", so "[]a]" matches "]"
    // or "a".
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        const char low = folded(pattern[i], caseSensitive);
        // "a-z" is a range, but a "-" just before the closing "]" is literal, as in "[a-]". Range
        // ends are folded like the name character, so without case "[A-C]" matches "b".
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            const char high = folded(pattern[i + 2], caseSensitive);
            found = found || (low <= c && c <= high);
            i += 3;
        } else {
            found = found || low == c;
            ++i;
        }
    }
    // Running off the end means there is no closing "]". In that case at and matched stay as they
    // were.
    if (i >= pattern.size())
        return false;
    at = i + 1;
    // For "[!a-c]" against 'd', found is false and negated is true, so matched is true.
    matched = found != negated;
    return true;
}

// Reads a folder, keeping the entries that accept() takes.
template <typename Accept>
FolderListing readFolder(const std::string& folder, Accept accept)
{
    FolderListing listing;
    const std::wstring pattern = widen(folder + "/*");
    WIN32_FIND_DATAW entry;
    // An empty wide pattern means the folder name could not be widened. It fails with EINVAL
    // without asking the system.
    HANDLE search = pattern.empty() ? INVALID_HANDLE_VALUE : ::FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        listing.failure = ListFailure::Open;
        listing.error = pattern.empty() ? EINVAL : errnoFromSystemError(::GetLastError());
        return listing;
    }
    // FindFirstFileW has already filled entry with the first name, so the loop handles it before
    // asking for the next one.
    do {
        const std::string name = narrow(entry.cFileName);
        if (name != "." && name != ".." && accept(name))
            listing.names.push_back(name);
    } while (::FindNextFileW(search, &entry));
    // FindNextFileW stops both at the end and on an error. Only an error other than
    // ERROR_NO_MORE_FILES marks the listing Read, and the names already read are kept.
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
        listing.failure = ListFailure::Read;
        listing.error = errnoFromSystemError(error);
    }
    ::FindClose(search);
    return listing;
}

} // namespace

int moveFile(const char* from, const char* to)
{
    // MOVEFILE_COPY_ALLOWED lets a move to another volume become a copy and a delete, so unlike
    // the POSIX moveFile the two names need not share a volume.
    if (noName(from) || noName(to))
        return -1;
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
    if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_COPY_ALLOWED) == 0)
        return failWithSystemError();
    return 0;
}

int replaceFile(const char* from, const char* to)
{
    if (noName(from) || noName(to))
        return -1;
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
    // Without MOVEFILE_COPY_ALLOWED, a target on another volume fails.
    if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return failWithSystemError();
    return 0;
}

int linkFile(const char* from, const char* to)
{
    if (noName(from) || noName(to))
        return -1;
    // CreateHardLinkW takes the new name first and the existing file second, so to comes before
    // from.
    if (::CreateHardLinkW(widen(to).c_str(), widen(from).c_str(), nullptr) == 0)
        return failWithSystemError();
    return 0;
}

int deleteFile(const char* path)
{
    if (noName(path))
        return -1;
    return ::DeleteFileW(widen(path).c_str()) != 0 ? 0 : failWithSystemError();
}

int createFolder(const char* path)
{
    if (noName(path))
        return -1;
    return ::CreateDirectoryW(widen(path).c_str(), nullptr) != 0 ? 0 : failWithSystemError();
}

void copyPermissions(const char*, int) {}

void syncFolder(const std::string&) {}

int examinePath(const char* path, PathKind& kind)
{
    if (noName(path))
        return -1;
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // A missing name and a missing parent folder both count as Missing. Any other failure,
        // such as access denied, becomes errno and -1.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            errno = errnoFromSystemError(error);
            return -1;
        }
        kind = PathKind::Missing;
        return 0;
    }
    kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
    return 0;
}

int checkFolderWritable(const char* folder)
{
    if (noName(folder))
        return -1;
    // Folder permissions are access lists; only the read-only attribute says "no" up front.
    const DWORD attributes = ::GetFileAttributesW(widen(folder).c_str());
    // A folder that cannot be examined, including a missing one, fails with the system's error.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failWithSystemError();
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

bool modificationTime(const char* path, int64_t& seconds)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path == nullptr || ::GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data) == 0)
        return false;
    // 100-nanosecond steps since 1601 to seconds since 1970.
    const uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
    // A tick count of 116444736000000000 gives 11644473600 seconds, which the subtraction turns
    // into 0. The sub-second part is dropped, and times before 1970 come out negative.
    seconds = static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
    return true;
}

std::string tempFolder()
{
    // The wide call keeps a non-ASCII value intact. A set TMPDIR is used as given apart from its
    // delimiters, including any trailing one.
    const wchar_t* set = ::_wgetenv(L"TMPDIR");
    if (set != nullptr && *set != L'\0')
        return withForwardDelimiters(narrow(set));
    wchar_t path[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, path);
    // GetTempPathW returns the length without the NUL, or, when the buffer is too small, a larger
    // required size. That case and failure both fall back to ".".
    if (length == 0 || length > MAX_PATH + 1)
        return ".";
    std::string folder = withForwardDelimiters(narrow(std::wstring(path, length)));
    // "C:\Temp\" becomes "C:/Temp". A one-character folder such as "/" keeps its delimiter.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string createTempFile(const std::string& folder, const std::string& prefix)
{
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    base += prefix;
    // Only a name already taken leads to another try with a fresh suffix. Any other error ends at
    // once. After 100 taken names, the result is empty with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + uniqueSuffix();
        // CREATE_NEW fails on an existing name, so a file that is already there is never reused. A
        // share mode of 0 keeps others out while the handle is open.
        const HANDLE file = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return path;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            failWithSystemError();
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

std::string createTempFolder(const std::string& prefix)
{
    const std::string base = tempFolder() + "/" + prefix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + uniqueSuffix();
        // Folders follow the same pattern, where ERROR_ALREADY_EXISTS is the only error that leads
        // to another try.
        if (::CreateDirectoryW(widen(path).c_str(), nullptr) != 0)
            return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            failWithSystemError();
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

int processId() { return static_cast<int>(::GetCurrentProcessId()); }

std::string programFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result that fills the whole buffer means the name was cut, so it counts as unknown.
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    const std::string program = withForwardDelimiters(narrow(path));
    const size_t slash = program.rfind('/');
    // "C:\Tools\app.exe" gives "C:/Tools". A name with no delimiter gives an empty result.
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

bool matchesWildcard(const std::string& pattern, const std::string& name, bool caseSensitive)
{
    // The classic walk with one step back to the last "*".
    size_t p = 0, n = 0, starPattern = std::string::npos, starName = 0;
    // On a mismatch the walk goes back to the last "*" and lets it take one more name character,
    // so "a*c" against "abbc" retries "c" at name positions 1 and 2 before it matches at 3.
    // Without any "*" a mismatch fails.
    while (n < name.size()) {
        const char c = folded(name[n], caseSensitive);
        bool step = false;
        if (p < pattern.size()) {
            const char wanted = pattern[p];
            if (wanted == '*') {
                starPattern = p++;
                starName = n;
                continue;
            }
            bool matched = false;
            size_t next = p;
            // An unclosed "[" falls through to the last branch, where it matches only a "[" in the
            // name.
            if (wanted == '[' && bracketMatches(pattern, next, c, caseSensitive, matched)) {
                step = matched;
            } else if (wanted == '\\' && p + 1 < pattern.size()) {
                step = folded(pattern[p + 1], caseSensitive) == c;
                next = p + 2;
            } else {
                step = wanted == '?' || folded(wanted, caseSensitive) == c;
                next = p + 1;
            }
            if (step) {
                p = next;
                ++n;
                continue;
            }
        }
        if (starPattern == std::string::npos)
            return false;
        p = starPattern + 1;
        n = ++starName;
    }
    // Once the name is used up, only stars may be left, so "ab*" matches "ab" but "ab?" does not.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

FolderListing listFolder(const std::string& folder)
{
    return readFolder(folder, [](const std::string&) { return true; });
}

FolderListing findFiles(const std::string& folder, const std::string& pattern, bool caseSensitive)
{
    return readFolder(folder,
                      [&](const std::string& name) { return matchesWildcard(pattern, name, caseSensitive); });
}

} // namespace platform
