// QLSString storage, copy on write, editing, comparison, search, delimiters and splitting.
#include "core/qls_string.h"

#include "core/qls_string_array.h"

#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace qlsCore {

namespace {

const char kEmptyText[] = "";
constexpr char kPathDelimiter = '/';

int textLength(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

bool inSet(char c, const char* set, int setLength)
{
    return setLength > 0 && std::memchr(set, c, static_cast<size_t>(setLength)) != nullptr;
}

// Index of the first byte from `from` on that is in the set, -1 when there is none.
int firstInSet(const char* text, int length, int from, const char* set, int setLength)
{
    for (int i = from < 0 ? 0 : from; i < length; ++i)
        if (inSet(text[i], set, setLength))
            return i;
    return -1;
}

template <typename Fold>
int compareTexts(const char* first, const char* second, Fold fold)
{
    for (;; ++first, ++second) {
        const auto a = static_cast<signed char>(fold(*first));
        const auto b = static_cast<signed char>(fold(*second));
        if (a == 0 || b == 0)
            return a != 0 ? 1 : (b != 0 ? -1 : 0);
        if (a != b)
            return a < b ? -1 : 1;
    }
}

char sameChar(char c)
{
    return c;
}

template <typename Fold>
bool equalBytes(const char* first, const char* second, int n, Fold fold)
{
    for (int i = 0; i < n; ++i)
        if (fold(first[i]) != fold(second[i]))
            return false;
    return true;
}

} // namespace

QLSString::QLSString(const QLSString& other) : data_(other.data_)
{
    if (data_)
        ++data_->count;
}

QLSString::QLSString(QLSString&& other) noexcept : data_(other.data_)
{
    other.data_ = nullptr;
}

QLSString::QLSString(const char* text)
{
    SetString(text);
}

QLSString::QLSString(char c, int n)
{
    SetString(c, n);
}

QLSString::~QLSString()
{
    Release();
}

QLSString& QLSString::operator=(const QLSString& other)
{
    return SetString(other);
}

QLSString& QLSString::operator=(QLSString&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = other.data_;
        other.data_ = nullptr;
    }
    return *this;
}

QLSString& QLSString::operator=(const char* text)
{
    return SetString(text);
}

void QLSString::Release()
{
    deleteStringData(data_);
    data_ = nullptr;
}

QLSString& QLSString::SetString(const QLSString& other)
{
    QLSStringData* shared = other.data_;
    if (shared == data_)
        return *this;
    if (shared)
        ++shared->count;
    Release();
    data_ = shared;
    return *this;
}

QLSString& QLSString::SetString(const char* text)
{
    return SetBuffer(text, textLength(text));
}

QLSString& QLSString::SetString(char c, int n)
{
    QLSStringData* block = c != '\0' ? createStringData(n, nullptr) : nullptr;
    if (block)
        std::memset(block->text, c, static_cast<size_t>(n));
    Release();
    data_ = block;
    return *this;
}

QLSString& QLSString::SetBuffer(const void* data, int n)
{
    // The new block is filled before the old one goes: data may lie inside it.
    QLSStringData* block = data ? createStringData(n, nullptr) : nullptr;
    if (block)
        std::memcpy(block->text, data, static_cast<size_t>(n));
    Release();
    data_ = block;
    if (data_ && data_->text[0] == '\0')
        Release();
    return *this;
}

QLSString QLSString::OfChar(char c, int n)
{
    return QLSString(c, n);
}

int QLSString::GetLength() const
{
    return data_ ? textLength(data_->text) : 0;
}

void QLSString::SetLength(int n)
{
    if (n == GetLength())
        return;
    if (n < 1)
        Release();
    else
        CopyOnWrite(n);
}

const char* QLSString::getCString() const
{
    return data_ ? data_->text : kEmptyText;
}

bool QLSString::CopyOnWrite(int n)
{
    if (!data_) {
        if (n < 1)
            return true;
        data_ = createStringData(n, nullptr);
        return data_ != nullptr;
    }
    const int length = GetLength();
    if (data_->count >= 2) {
        const int room = n < 0 ? length : n;
        QLSStringData* copy = nullptr;
        if (room > 0) {
            copy = createStringData(room, data_);
            if (!copy)
                return false;
        }
        --data_->count;
        data_ = copy;
        return true;
    }
    if (n < 0 || n == length)
        return true;
    if (n == 0) {
        Release();
        return true;
    }
    QLSStringData* resized = createStringData(n, data_);
    if (!resized)
        return false;
    // The header stays; only the text moves to the larger (or smaller) allocation. The
    // packed fields are copied, never bound to references.
    char* const oldText = data_->text;
    data_->text = resized->text;
    resized->text = oldText;
    deleteStringData(resized);
    return true;
}

void QLSString::SetChar(int i, char c)
{
    if (!data_ || i < 0 || !CopyOnWrite(-1))
        return;
    data_->text[i] = c;
    if (data_->text[0] == '\0')
        Release();
}

void QLSString::Unique()
{
    CopyOnWrite(-1);
}

bool QLSString::ContainsPointer(const char* p) const
{
    if (!data_ || !p)
        return false;
    const char* text = data_->text;
    return std::less_equal<const char*>()(text, p) && std::less_equal<const char*>()(p, text + GetLength());
}

QLSString& QLSString::AppendText(const char* text, int length)
{
    const int oldLength = GetLength();
    if (length < 1 || length > INT_MAX - oldLength || !CopyOnWrite(oldLength + length))
        return *this;
    std::memcpy(data_->text + oldLength, text, static_cast<size_t>(length));
    return *this;
}

QLSString& QLSString::Append(const QLSString& other)
{
    if (!other.data_)
        return *this;
    if (!data_)
        return SetString(other);
    // Holding the other block keeps its text alive while this one is rewritten (self-append).
    const QLSString pinned(other);
    return AppendText(pinned.getCString(), pinned.GetLength());
}

QLSString& QLSString::Append(const char* text)
{
    // Text from this string's own block stays alive in `pinned` while the block is replaced.
    const QLSString pinned = ContainsPointer(text) ? *this : QLSString();
    return AppendText(text, textLength(text));
}

QLSString& QLSString::Append(char c)
{
    return AppendText(&c, c != '\0' ? 1 : 0);
}

QLSString QLSString::Concat(const char* first, int firstLength, const char* second, int secondLength)
{
    QLSString result;
    if (firstLength > INT_MAX - secondLength || !result.CopyOnWrite(firstLength + secondLength) || !result.data_)
        return result;
    std::memcpy(result.data_->text, first, static_cast<size_t>(firstLength));
    std::memcpy(result.data_->text + firstLength, second, static_cast<size_t>(secondLength));
    return result;
}

QLSString QLSString::AppendNew(const QLSString& other) const
{
    if (!data_)
        return other;
    if (!other.data_)
        return *this;
    return Concat(getCString(), GetLength(), other.getCString(), other.GetLength());
}

QLSString QLSString::AppendNew(const char* text) const
{
    return Concat(getCString(), GetLength(), text, textLength(text));
}

QLSString QLSString::AppendNew(char c) const
{
    return Concat(getCString(), GetLength(), &c, c != '\0' ? 1 : 0);
}

QLSString operator+(const char* text, const QLSString& string)
{
    return QLSString::Concat(text, textLength(text), string.getCString(), string.GetLength());
}

QLSString operator+(char c, const QLSString& string)
{
    return QLSString::Concat(&c, c != '\0' ? 1 : 0, string.getCString(), string.GetLength());
}

int QLSString::Compare(const QLSString& other) const
{
    return compareTexts(getCString(), other.getCString(), sameChar);
}

int QLSString::CompareIC(const QLSString& other) const
{
    return compareTexts(getCString(), other.getCString(), chUpper);
}

char QLSString::chUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char QLSString::chLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool QLSString::StartsWith(const QLSString& prefix) const
{
    const int n = prefix.GetLength();
    return n <= GetLength() && equalBytes(getCString(), prefix.getCString(), n, sameChar);
}

bool QLSString::StartsWithIC(const QLSString& prefix) const
{
    const int n = prefix.GetLength();
    return n <= GetLength() && equalBytes(getCString(), prefix.getCString(), n, chUpper);
}

bool QLSString::EndsWith(const QLSString& suffix) const
{
    const int n = suffix.GetLength();
    const int length = GetLength();
    return n <= length && equalBytes(getCString() + length - n, suffix.getCString(), n, sameChar);
}

bool QLSString::EndsWithIC(const QLSString& suffix) const
{
    const int n = suffix.GetLength();
    const int length = GetLength();
    return n <= length && equalBytes(getCString() + length - n, suffix.getCString(), n, chUpper);
}

QLSString QLSString::Left(int n) const
{
    return Copy(0, n);
}

QLSString QLSString::Right(int n) const
{
    return Copy(-n, n);
}

QLSString QLSString::Copy(int position, int n) const
{
    if (n == 0)
        return {};
    const int length = GetLength();
    if (position < 0)
        position = position + length > 0 ? position + length : 0;
    if (position >= length)
        return {};
    if (n < 0 || n > length - position)
        n = length - position;
    if (position == 0 && n == length)
        return *this;
    QLSString part;
    part.SetBuffer(getCString() + position, n);
    return part;
}

QLSString& QLSString::InsertText(const char* text, int length, int position)
{
    const int oldLength = GetLength();
    if (position < 0 || position > oldLength)
        position = oldLength;
    if (length > INT_MAX - oldLength || !CopyOnWrite(oldLength + length))
        return *this;
    char* target = data_->text;
    std::memmove(target + position + length, target + position, static_cast<size_t>(oldLength - position));
    std::memcpy(target + position, text, static_cast<size_t>(length));
    return *this;
}

QLSString& QLSString::Insert(const QLSString& text, int position)
{
    if (!text.data_)
        return *this;
    if (!data_)
        return SetString(text);
    const QLSString pinned(text);
    return InsertText(pinned.getCString(), pinned.GetLength(), position);
}

QLSString& QLSString::Insert(const char* text, int position)
{
    const int length = textLength(text);
    if (length == 0)
        return *this;
    if (!data_)
        return SetString(text);
    const QLSString pinned = ContainsPointer(text) ? *this : QLSString();
    return InsertText(text, length, position);
}

QLSString& QLSString::Delete(int position, int n)
{
    const int length = GetLength();
    if (n == 0 || length == 0)
        return *this;
    if (position < 0)
        position += length;
    if (position < 0 || position >= length)
        return *this;
    if (n < 0 || n > length - position)
        n = length - position;
    if (!CopyOnWrite(-1))
        return *this;
    char* text = data_->text;
    // The move takes the terminator along.
    std::memmove(text + position, text + position + n, static_cast<size_t>(length - position - n + 1));
    if (text[0] == '\0')
        Release();
    return *this;
}

QLSString QLSString::Mapped(char (*map)(char previous, char c)) const
{
    QLSString result;
    result.SetBuffer(getCString(), GetLength());
    if (result.data_) {
        char previous = ' ';
        for (char* p = result.data_->text; *p; ++p) {
            const char original = *p;
            *p = map(previous, original);
            previous = original;
        }
    }
    return result;
}

QLSString QLSString::UpperCase() const
{
    return Mapped([](char, char c) { return chUpper(c); });
}

QLSString QLSString::LowerCase() const
{
    return Mapped([](char, char c) { return chLower(c); });
}

QLSString QLSString::CapitalCase() const
{
    return Mapped([](char previous, char c) { return previous == ' ' ? chUpper(c) : chLower(c); });
}

QLSString QLSString::Trim() const
{
    return TrimLeft().TrimRight();
}

QLSString QLSString::TrimLeft() const
{
    const char* text = getCString();
    int first = 0;
    while (text[first] == ' ')
        ++first;
    return Copy(first, -1);
}

QLSString QLSString::TrimRight() const
{
    const char* text = getCString();
    int end = GetLength();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return Copy(0, end);
}

int QLSString::Find(char c, int start) const
{
    const int length = GetLength();
    if (c == '\0')
        return length;
    if (start < 0)
        start = 0;
    if (start >= length)
        return -1;
    const char* text = getCString();
    const void* hit = std::memchr(text + start, c, static_cast<size_t>(length - start));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - text) : -1;
}

int QLSString::Find(const char* text, int start) const
{
    const int length = GetLength();
    if (textLength(text) == 0)
        return length;
    if (start < 0)
        start = 0;
    if (start > length)
        return -1;
    const char* own = getCString();
    const char* hit = std::strstr(own + start, text);
    return hit ? static_cast<int>(hit - own) : -1;
}

int QLSString::Find(const QLSString& text, int start) const
{
    return Find(text.getCString(), start);
}

int QLSString::RFind(char c, int start) const
{
    const int length = GetLength();
    if (c == '\0')
        return length;
    if (start < 0)
        start += length;
    if (start >= length)
        start = length - 1;
    const char* text = getCString();
    for (int i = start; i >= 0; --i)
        if (text[i] == c)
            return i;
    return -1;
}

int QLSString::RFind(const char* text, int start) const
{
    const int length = GetLength();
    const int textSize = textLength(text);
    if (textSize == 0)
        return length;
    if (start < 0)
        start += length;
    int last = start - textSize + 1;
    if (last > length - textSize)
        last = length - textSize;
    const char* own = getCString();
    for (int i = last; i >= 0; --i)
        if (std::memcmp(own + i, text, static_cast<size_t>(textSize)) == 0)
            return i;
    return -1;
}

int QLSString::RFind(const QLSString& text, int start) const
{
    return RFind(text.getCString(), start);
}

QLSString QLSString::Replace(const QLSString& from, const QLSString& to) const
{
    std::string result;
    const char* rest = getCString();
    const size_t fromLength = static_cast<size_t>(from.GetLength());
    while (*rest) {
        const char* hit = fromLength > 0 ? std::strstr(rest, from.getCString()) : rest + std::strlen(rest);
        if (!hit) {
            result += rest;
            break;
        }
        result.append(rest, hit);
        result += to.getCString();
        rest = hit + fromLength;
    }
    QLSString replaced;
    replaced.SetBuffer(result.data(), static_cast<int>(result.size()));
    return replaced;
}

QLSString QLSString::GetProperty(const QLSString& name, int start) const
{
    const QLSString key = name.AppendNew("=\"");
    const int at = Find(key, start);
    if (at < 0)
        return {};
    const int valueStart = at + key.GetLength();
    const int length = GetLength();
    const char* text = getCString();
    // The closing quote is one followed by a space and at least one more character.
    for (int quote = valueStart; quote + 2 < length; ++quote)
        if (text[quote] == '"' && text[quote + 1] == ' ')
            return quote > valueStart ? Copy(valueStart, quote - valueStart) : QLSString();
    return {};
}

bool QLSString::IsDelimiter(const QLSString& set, int i) const
{
    return i >= 0 && i < GetLength() && inSet(getCString()[i], set.getCString(), set.GetLength());
}

bool QLSString::IsPathDelimiter(int i) const
{
    return i >= 0 && i < GetLength() && getCString()[i] == kPathDelimiter;
}

int QLSString::LastDelimiter(const QLSString& set) const
{
    const char* text = getCString();
    for (int i = GetLength() - 1; i >= 0; --i)
        if (inSet(text[i], set.getCString(), set.GetLength()))
            return i;
    return -1;
}

int QLSString::FindDelimiter(const QLSString& set, int start) const
{
    return firstInSet(getCString(), GetLength(), start, set.getCString(), set.GetLength());
}

int QLSString::FindPathDelimiter(int start) const
{
    return firstInSet(getCString(), GetLength(), start, &kPathDelimiter, 1);
}

bool QLSString::HasTrailingPathDelimiter() const
{
    return IsPathDelimiter(GetLength() - 1);
}

QLSString& QLSString::ForceTrailingPathDelimiter()
{
    return HasTrailingPathDelimiter() ? *this : Append(kPathDelimiter);
}

QLSString& QLSString::ForceTrailingDelimiter(const QLSString& set, char c)
{
    if (IsDelimiter(set, GetLength() - 1))
        return *this;
    return Append(c != '\0' ? c : set.GetChar(0));
}

int QLSString::SplitBy(QLSStringArray& array, const char* delimiters, int delimiterCount) const
{
    // Held so that the text survives even when this string is an element of the array.
    const QLSString pinned(*this);
    const char* text = pinned.getCString();
    const int length = pinned.GetLength();
    int from = 0;
    while (length > 0) {
        const int hit = firstInSet(text, length, from, delimiters, delimiterCount);
        if (hit < 0) {
            array.Add(pinned.Copy(from, -1));
            break;
        }
        array.Add(pinned.Copy(from, hit - from));
        from = hit + 1;
        if (from == length) {
            array.Add(QLSString());
            break;
        }
    }
    return array.GetCount();
}

int QLSString::Split(QLSStringArray& array, char delimiter) const
{
    return SplitBy(array, &delimiter, 1);
}

int QLSString::Split(QLSStringArray& array, const char* delimiters) const
{
    return SplitBy(array, delimiters, textLength(delimiters));
}

int QLSString::Split(QLSStringArray& array, const QLSString& delimiters) const
{
    return SplitBy(array, delimiters.getCString(), delimiters.GetLength());
}

QLSString QLSString::FindTokenAndRemove(const char* delimiters, int delimiterCount)
{
    const int hit = firstInSet(getCString(), GetLength(), 0, delimiters, delimiterCount);
    if (hit < 0) {
        QLSString token(std::move(*this));
        return token;
    }
    QLSString token = Copy(0, hit);
    Delete(0, hit + 1);
    return token;
}

QLSString QLSString::ExtractNextToken(char delimiter)
{
    return FindTokenAndRemove(&delimiter, 1);
}

QLSString QLSString::ExtractNextToken(const char* delimiters)
{
    return FindTokenAndRemove(delimiters, textLength(delimiters));
}

QLSString QLSString::ExtractNextToken(const QLSString& delimiters)
{
    // Held in case the delimiters are this string itself.
    const QLSString pinned(delimiters);
    return FindTokenAndRemove(pinned.getCString(), pinned.GetLength());
}

} // namespace qlsCore
