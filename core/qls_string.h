// The core library's 8-bit copy-on-write string: one pointer to a shared, counted text block
// from the string pool. Copies share the block; the first write to a shared block copies it.
#pragma once

#include "core/string_pool.h"

#include <concepts>
#include <cstdarg>

namespace qlsCore {

class QLSStringArray;
class qrlMChar4;
class qrlMChar8;

// Positions and lengths are int. Members documented as "new" leave this string unchanged.
// Text handling is ASCII: case changes touch only letters, bytes compare as signed char.
class QLSString {
public:
    QLSString() = default;
    QLSString(const QLSString& other);
    QLSString(QLSString&& other) noexcept;
    QLSString(const char* text);
    QLSString(char c, int n);
    ~QLSString();

    QLSString& operator=(const QLSString& other);
    QLSString& operator=(QLSString&& other) noexcept;
    QLSString& operator=(const char* text);

    QLSString& SetString(const QLSString& other);
    QLSString& SetString(const char* text);
    QLSString& SetString(char c, int n);
    // n bytes copied and terminated; an embedded zero byte ends the text.
    QLSString& SetBuffer(const void* data, int n);
    static QLSString OfChar(char c, int n);

    int GetLength() const;
    bool IsEmpty() const { return data_ == nullptr; }
    // Growing keeps the length (the room is zero-filled) until SetChar writes into it.
    void SetLength(int n);
    // The text, never none.
    const char* getCString() const;

    // The caller keeps i in range.
    char GetChar(int i) const { return getCString()[i]; }
    char operator[](int i) const { return getCString()[i]; }
    // Writing a zero byte ends the text there. Not allowed on the empty string.
    void SetChar(int i, char c);
    void Unique();

    QLSString& Append(const QLSString& other);
    QLSString& Append(const char* text);
    QLSString& Append(char c);
    QLSString AppendNew(const QLSString& other) const;
    QLSString AppendNew(const char* text) const;
    QLSString AppendNew(char c) const;
    QLSString operator+(const QLSString& other) const { return AppendNew(other); }
    QLSString operator+(const char* text) const { return AppendNew(text); }
    QLSString operator+(char c) const { return AppendNew(c); }

    int Compare(const QLSString& other) const;
    int CompareIC(const QLSString& other) const;
    bool operator==(const QLSString& other) const { return Compare(other) == 0; }
    bool operator!=(const QLSString& other) const { return Compare(other) != 0; }
    bool operator<(const QLSString& other) const { return Compare(other) < 0; }
    bool operator>(const QLSString& other) const { return Compare(other) > 0; }
    bool operator<=(const QLSString& other) const { return Compare(other) <= 0; }
    bool operator>=(const QLSString& other) const { return Compare(other) >= 0; }
    static char chUpper(char c);
    static char chLower(char c);

    bool StartsWith(const QLSString& prefix) const;
    bool StartsWithIC(const QLSString& prefix) const;
    bool EndsWith(const QLSString& suffix) const;
    bool EndsWithIC(const QLSString& suffix) const;

    QLSString Left(int n) const;
    QLSString Right(int n) const;
    // A negative position counts from the end; a negative or overlong n runs to the end.
    QLSString Copy(int position, int n) const;
    // A negative position, or one past the end, appends.
    QLSString& Insert(const QLSString& text, int position);
    QLSString& Insert(const char* text, int position);
    // A negative position counts from the end, a negative n runs to the end.
    QLSString& Delete(int position, int n);

    QLSString UpperCase() const;
    QLSString LowerCase() const;
    QLSString CapitalCase() const;
    QLSString Trim() const;
    QLSString TrimLeft() const;
    QLSString TrimRight() const;

    // First index >= start, -1 when absent; the zero character or an empty text gives the length.
    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int Find(const QLSString& text, int start = 0) const;
    // Last index <= start where the match begins; a negative start counts from the end.
    int RFind(char c, int start = -1) const;
    int RFind(const char* text, int start = -1) const;
    int RFind(const QLSString& text, int start = -1) const;

    QLSString Replace(const QLSString& from, const QLSString& to) const;
    // The value of name="value" found from start on, the closing quote followed by a space
    // and more text; empty when there is none.
    QLSString GetProperty(const QLSString& name, int start = 0) const;

    bool IsDelimiter(const QLSString& set, int i) const;
    bool IsPathDelimiter(int i) const;
    int LastDelimiter(const QLSString& set) const;
    int FindDelimiter(const QLSString& set, int start = 0) const;
    int FindPathDelimiter(int start = 0) const;
    bool HasTrailingPathDelimiter() const;
    QLSString& ForceTrailingPathDelimiter();
    // Appends c (the set's first character when c is zero) unless the last byte is in the set.
    QLSString& ForceTrailingDelimiter(const QLSString& set, char c = '\0');

    // Appends the pieces between delimiters to the array; returns the array's count.
    int Split(QLSStringArray& array, char delimiter) const;
    int Split(QLSStringArray& array, const char* delimiters) const;
    int Split(QLSStringArray& array, const QLSString& delimiters) const;
    // The text before the first delimiter, removed from this string with the delimiter.
    QLSString ExtractNextToken(char delimiter);
    QLSString ExtractNextToken(const char* delimiters);
    QLSString ExtractNextToken(const QLSString& delimiters);

    // printf formatting in the "C" locale; at most kMaxFormatted characters are kept. The
    // QLSString formats are templates because va_start cannot follow a reference parameter.
    static constexpr int kMaxFormatted = 2047;
    QLSString& sprintf(const char* format, ...);
    template <typename FormatText, typename... Args>
        requires std::same_as<FormatText, QLSString>
    QLSString& sprintf(const FormatText& format, Args... args)
    {
        return sprintf(format.getCString(), args...);
    }
    QLSString& vsprintf(const char* format, va_list args);
    QLSString& vsprintf(const QLSString& format, va_list args);
    static QLSString Format(const char* format, ...);
    template <typename FormatText, typename... Args>
        requires std::same_as<FormatText, QLSString>
    static QLSString Format(const FormatText& format, Args... args)
    {
        return Format(format.getCString(), args...);
    }
    static QLSString FormatByteSize(long long size, bool whole);

    // Positional placeholders: %N is replaced; number < 1 takes the smallest N present.
    QLSString argi(int number, const QLSString& text, int width = 0, char fill = ' ') const;
    // Base outside 2..36 gives "*ERR*".
    QLSString argi(int number, unsigned long long value, int width = 0, int base = 10, char fill = ' ') const;
    QLSString argi(int number, unsigned int value, int width = 0, int base = 10, char fill = ' ') const;
    QLSString argi(int number, unsigned short value, int width = 0, int base = 10, char fill = ' ') const;
    QLSString argi(int number, long long value, int width = 0, int base = 10, char fill = ' ') const;
    QLSString argi(int number, int value, int width = 0, int base = 10, char fill = ' ') const;
    QLSString argi(int number, short value, int width = 0, int base = 10, char fill = ' ') const;
    // format is a printf conversion for a double ("eEfFgGaA"), else "*ERR*";
    // a negative precision leaves it out.
    QLSString argi(int number, double value, int width = 0, char format = 'g', int precision = -1,
                   char fill = ' ') const;
    QLSString argi(int number, float value, int width = 0, char format = 'g', int precision = -1,
                   char fill = ' ') const;

    // Strict parses; without a default, INT_MIN, LLONG_MIN or NaN mean "no number".
    int ToInt() const;
    int ToInt(int defaultValue) const;
    long long ToInt64() const;
    long long ToInt64(long long defaultValue) const;
    double ToFloat() const;
    double ToFloat(double defaultValue) const;
    // Lenient parses: as far as possible; *error is -1 when the whole text was used, else
    // the index of the first unused character. Nothing parsed gives the default, *error untouched.
    int ToInt(int* error) const;
    int ToInt(int* error, int defaultValue) const;
    long long ToInt64(int* error) const;
    long long ToInt64(int* error, long long defaultValue) const;
    double ToFloat(int* error) const;
    double ToFloat(int* error, double defaultValue) const;
    // Hexadecimal digits only (no sign, no prefix, no overflow test).
    int ToHex() const;
    int ToHex(int defaultValue) const;
    long long ToHex64() const;
    long long ToHex64(long long defaultValue) const;
    int ToHex(int* error) const;
    int ToHex(int* error, int defaultValue) const;
    long long ToHex64(int* error) const;
    long long ToHex64(int* error, long long defaultValue) const;

    static QLSString FromMultiChar4(const qrlMChar4& tag);
    static QLSString FromMultiChar8(const qrlMChar8& tag);

private:
    friend QLSString operator+(const char* text, const QLSString& string);
    friend QLSString operator+(char c, const QLSString& string);
    static QLSString Concat(const char* first, int firstLength, const char* second, int secondLength);
    // A copy whose byte i is map(byte i - 1, byte i); the byte before the first is a space.
    QLSString Mapped(char (*map)(char previous, char c)) const;
    // Leaves this string owning a block with room for n characters (n < 0: the current
    // length); false when memory ran out and nothing changed.
    bool CopyOnWrite(int n);
    void Release();
    // In-place writes of `length` bytes of text; the caller keeps the text alive even when
    // it lies in this string's own block.
    QLSString& AppendText(const char* text, int length);
    QLSString& InsertText(const char* text, int length, int position);
    bool ContainsPointer(const char* p) const;
    QLSString FindTokenAndRemove(const char* delimiters, int delimiterCount);
    int SplitBy(QLSStringArray& array, const char* delimiters, int delimiterCount) const;

    QLSStringData* data_ = nullptr;
};

QLSString operator+(const char* text, const QLSString& string);
QLSString operator+(char c, const QLSString& string);

QLSString FormatByteSize(long long size, bool whole);

} // namespace qlsCore
