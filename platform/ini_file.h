// Settings files in the ini form people edit by hand: [sections], key=value lines, ; comments.
// Every write is saved at once by replacing the whole file atomically, keeping all other lines.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Section names and keys are compared without regard to ASCII case; keys and values are
// trimmed of blanks on reading, and a value is plain text ("0,15" is one value). When a key
// appears twice in a section, the first one counts. A missing file reads as an empty one.
class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Replaces the key's value or adds the key (and its section) when missing. False when the
    // names or value cannot be written as one line, when the file could not be read, or when
    // the save fails; the file and this object then keep their old contents.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Removes every line of the key in the section; true when it is gone from the file.
    bool DeleteKey(const std::string& section, const std::string& key);

private:
    void load();
    bool save(const std::vector<std::string>& lines) const;
    // The index of the key's first line in the section, or -1.
    int findKey(const std::vector<std::string>& lines, const std::string& section, const std::string& key) const;

    std::string path_;
    std::vector<std::string> lines_; // without their line ends
    std::string lineEnd_ = "\n";
    bool byteOrderMark_ = false;
    // An existing file that could not be read is never overwritten.
    bool unreadable_ = false;
};

} // namespace platform
