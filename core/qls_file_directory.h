// The entry names of one folder, with sizes and modification times looked up by name.
#pragma once

#include "core/qls_string.h"
#include "core/qls_string_array.h"
#include "core/root.h"

#include <ctime>

class QLSFileDirectory : public QLSRootClass {
public:
    QLSFileDirectory();

    // Lists the folder; on failure the directory stays closed.
    bool Open(const qlsCore::QLSString& path);
    // Every entry but "." and "..", subfolders included. False leaves the names empty.
    bool Refresh();
    bool Close();
    bool IsOpened() const;

    const qlsCore::QLSStringArray& GetNames() const { return names_; }
    // The folder joined with the entry's name; empty for an index out of range.
    qlsCore::QLSString GetPath(int index) const;
    int GetSize(int index) const;
    int GetSize(const qlsCore::QLSString& name) const;
    // Seconds since 1970; 0 when the name cannot be examined.
    time_t GetDateTime(const qlsCore::QLSString& name) const;
    // Oldest first; the order of entries with equal times is not kept.
    qlsCore::QLSStringArray SortByDateTime();

private:
    qlsCore::QLSString joined(const qlsCore::QLSString& name) const;

    qlsCore::QLSString path_;
    qlsCore::QLSStringArray names_;
};
