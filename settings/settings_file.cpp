/*
 * Parses and edits INI-style text and applies edits to the settings file. ForEachLine splits the
 * text at '\n' after a leading UTF-8 BOM, and ParseLine classifies each line. Locate walks these
 * lines for a key in the first section of a given name, ignoring ASCII case. LookupValue and
 * ReplaceValue build on Locate. WriteValues checks every pair, reads the file through ReadText,
 * applies ReplaceValue once per pair and writes the result in one atomic replacement.
 */
#include "settings/settings_file.h"

#include "platform/file_io.h"
#include "platform/paths.h"

namespace tqv {
namespace ini {
namespace {

// '\n' is absent because lines are already split there; '\r' is present so the CR of a CRLF line
// is trimmed off names and values.
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, so bytes of other characters must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

enum class LineKind { Blank, Section, Key, Other };

// One line of the text. Offsets are into the whole text; `end` is the position of the line's
// '\n' (or the text's end), so a CR before it still belongs to [begin, end).
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    LineKind kind = LineKind::Blank;
    std::string_view name;    // section name or key name, trimmed
    std::string_view value;   // key value, trimmed
    std::size_t nameEnd = 0;  // offset just past the key name
};

// Tests run in order: blank, section, comment, key. A line starting '[' with no later ']' ("[abc")
// falls through and becomes a key line named "[abc".
Line ParseLine(std::string_view text, std::size_t begin, std::size_t end) {
    Line line;
    line.begin = begin;
    line.end = end;
    std::string_view raw = text.substr(begin, end - begin);
    std::string_view content = Trim(raw);
    if (content.empty())
        return line;

    if (content.front() == '[') {
        // rfind takes the last ']', so "[a]b]" names section "a]b".
        auto close = content.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = LineKind::Section;
            line.name = Trim(content.substr(1, close - 1));
            return line;
        }
    }
    if (content.front() == ';') {
        line.kind = LineKind::Other;
        return line;
    }
    line.kind = LineKind::Key;
    // Without '=', equals is npos, so the whole content becomes the name and the value stays
    // empty.
    auto equals = content.find('=');
    std::string_view name = Trim(content.substr(0, equals));
    line.name = name;
    // name is a view into text, so its offset in the whole text comes from pointer difference;
    // ReplaceValue keeps the bytes up to here.
    line.nameEnd = static_cast<std::size_t>(name.data() - text.data()) + name.size();
    if (equals != std::string_view::npos)
        line.value = Trim(content.substr(equals + 1));
    return line;
}

// Calls `visit(line)` for each line of `text` until it returns false.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    std::size_t pos = text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
    while (pos < text.size()) {
        auto newline = text.find('\n', pos);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        if (!visit(ParseLine(text, pos, end)))
            return;
        pos = end + 1;
    }
}

// Where `key` lives in the first section named `section`.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine;
    Line lastFilledLine;  // the section's last non-blank line (its header when it has none)
};

// Only the first section with a matching name is searched, and the search stops at the next header
// or at the key. Comment lines and other non-blank lines also update lastFilledLine.
Location Locate(std::string_view text, std::string_view section, std::string_view key) {
    Location where;
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty())
        return where;
    bool inside = false;
    ForEachLine(text, [&](const Line& line) {
        if (line.kind == LineKind::Section) {
            if (inside)
                return false;  // the first matching section has ended
            if (EqualNoCase(line.name, section)) {
                inside = true;
                where.sectionFound = true;
                where.lastFilledLine = line;
            }
            return true;
        }
        if (!inside || line.kind == LineKind::Blank)
            return true;
        where.lastFilledLine = line;
        if (line.kind == LineKind::Key && EqualNoCase(line.name, key)) {
            where.keyFound = true;
            where.keyLine = line;
            return false;
        }
        return true;
    });
    return where;
}

// The first line's ending decides for the whole text; text with no '\n' gets "\n".
std::string_view LineEnding(std::string_view text) {
    auto newline = text.find('\n');
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length of 3 keeps the NUL in the set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::string LookupValue(std::string_view text, std::string_view section, std::string_view key) {
    Location where = Locate(text, section, key);
    if (!where.keyFound)
        return {};
    std::string_view value = where.keyLine.value;
    // Quotes are stripped only as a matching pair: 'abc' gives abc, while "abc' stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

bool HasKey(std::string_view text, std::string_view section, std::string_view key) {
    return Locate(text, section, key).keyFound;
}

// Refuses anything that would not read back as the same section and key: ParseLine splits at the
// first '=', treats a leading '[' as a header and a leading ';' as a comment, and a line break
// would split the entry.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty())
        return false;
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
        return false;
    }
    if (section.find(']') != std::string_view::npos)
        return false;
    if (key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';') {
        return false;
    }
    return true;
}

// Rewrites the key's line, inserts the entry into the found section, or appends a new section
// holding it; unwritable input returns the text unchanged.
std::string ReplaceValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
    std::string result(text);
    if (!IsWritable(section, key, value))
        return result;
    section = Trim(section);
    key = Trim(key);
    const std::string_view eol = LineEnding(text);
    Location where = Locate(text, section, key);

    if (where.keyFound) {
        // Keep the line's indentation, the key as spelled in the file and the line's ending.
        const Line& line = where.keyLine;
        std::size_t tail = line.end;
        // The CR stays outside the replaced range, so a CRLF line keeps its ending.
        if (tail > line.begin && text[tail - 1] == '\r')
            --tail;
        // Indentation and the key's spelling come from the file, while the spaces around '=' and
        // the old value go, so "  temperature = 0" becomes "  temperature=1".
        std::string replacement(text.substr(line.begin, line.nameEnd - line.begin));
        replacement += '=';
        replacement += value;
        result.replace(line.begin, tail - line.begin, replacement);
        return result;
    }

    std::string entry(key);
    entry += '=';
    entry += value;

    if (where.sectionFound) {
        const Line& after = where.lastFilledLine;
        // Inserting after the last non-blank line puts the entry before any blank lines that
        // separate it from the next section. When that line ends the text without '\n', a line
        // ending is added first.
        if (after.end < text.size()) {
            result.insert(after.end + 1, entry + std::string(eol));
        } else {
            result += eol;
            result += entry;
            result += eol;
        }
        return result;
    }

    // Empty text starts directly with the header; other text gets a line ending first when it
    // lacks one.
    if (!result.empty() && result.back() != '\n')
        result += eol;
    result += '[';
    result += section;
    result += ']';
    result += eol;
    result += entry;
    result += eol;
    return result;
}

}  // namespace ini

SettingsFile::TextState SettingsFile::ReadText(std::string& text) const {
    // Cleared first so every state but Read leaves text empty.
    text.clear();
    if (path_.empty())
        return TextState::Missing;
    switch (platform::KindOfFile(path_)) {
        case platform::FileKind::Missing:
            return TextState::Missing;
        case platform::FileKind::Regular:
            break;
        default:
            // Anything but a regular file (a folder, a FIFO, a device) is never read or
            // replaced: a FIFO would block the reader and a device could feed it without end.
            return TextState::Unreadable;
    }
    switch (platform::ReadFileUpTo(path_, kMaxFileSize, text)) {
        case platform::LimitedRead::Read:
            return TextState::Read;
        case platform::LimitedRead::TooLarge:
            return TextState::TooLarge;
        case platform::LimitedRead::Failed:
            break;
    }
    return TextState::Unreadable;
}

std::string SettingsFile::ValueIn(std::string_view text, std::string_view section,
                                  std::string_view key) {
    std::string value = ini::LookupValue(text, section, key);
    if (value.size() > kMaxValueLength)
        value.resize(kMaxValueLength);
    return value;
}

std::string SettingsFile::ReadValue(std::string_view section, std::string_view key) const {
    std::string text;
    if (ReadText(text) != TextState::Read)
        return {};
    return ValueIn(text, section, key);
}

bool SettingsFile::WriteValue(std::string_view section, std::string_view key, std::string_view text,
                              std::string* whyNot) const {
    return WriteValues(section, {{std::string(key), std::string(text)}}, whyNot);
}

bool SettingsFile::WriteValues(std::string_view section,
                               const std::vector<std::pair<std::string, std::string>>& values,
                               std::string* whyNot) const {
    auto refuse = [&](std::string reason) {
        if (whyNot != nullptr)
            *whyNot = std::move(reason);
        return false;
    };
    if (path_.empty())
        return refuse("no settings file");
    // All pairs are checked before the file is read, so one bad pair leaves the file untouched.
    for (const auto& [key, value] : values) {
        if (!ini::IsWritable(section, key, value))
            return refuse("the value cannot be written as one line");
    }
    std::string text;
    switch (ReadText(text)) {
        case TextState::Read:
            break;
        // A missing file has its folder made when absent and is written from empty text, so the
        // first pair adds the section header and later pairs land inside it.
        case TextState::Missing: {
            std::string folder = platform::FolderOf(path_);
            if (!folder.empty() && !platform::EntryExists(folder) &&
                !platform::MakeDirectories(folder)) {
                return refuse("its folder cannot be made");
            }
            break;
        }
        case TextState::TooLarge:
            return refuse("the file is too large to be a settings file");
        case TextState::Unreadable:
            // A file that exists but cannot be read (or is no regular file) is left alone rather
            // than replaced by one holding only the new value.
            return refuse("the file cannot be read");
    }
    // A file the user made read-only, or another user's, is left as it is.
    std::string notReplaceable;
    if (!platform::FileReplaceable(path_, &notReplaceable))
        return refuse(notReplaceable);
    // Each pass reparses the updated text, so a key named twice ends with its last value.
    for (const auto& [key, value] : values)
        text = ini::ReplaceValue(text, section, key, value);
    return platform::ReplaceFileAtomically(path_, text, whyNot);
}

}  // namespace tqv
