/*
 * Turns the text of a scene into a Scene, a list of steps with their source positions, and works
 * out what those steps are at a given frame. A Parser cuts each line into words, dispatches on the
 * first one and appends to one shared Scene, into which included files are read as well, so the
 * order of lines matters: the display comes first and surfaces come before the steps that paint on
 * them. Numbers that change from frame to frame are kept beside the step as ramps and checked in
 * finish(), once the frame count is settled. Faults in a scene surface as SceneError with file and
 * line. Afterwards frame_steps() copies the steps and writes each ramp's value for that frame into
 * the copy.
 */
#include "tools/preview/scene.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/preview/font.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// The cast matters: std::tolower is undefined for negative values, which a plain char holding a
// byte of 0x80 or more can be.
std::string lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Fills from the right and pads with zeros, so 0xE9 gives "E9" with 2 digits and "00E9" with 4.
// Digits of the value beyond `digits` are dropped, so the caller picks a wide enough count.
std::string hex(uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = kDigits[value & 0xF];
    return text;
}

// Control characters are shown as \xNN, so that a message stays one line
// that a terminal prints as it is.
std::string quote(const std::string &s) {
    std::string quoted = "'";
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so accented names in UTF-8 stay readable in messages.
        quoted += byte < 0x20 || byte == 0x7F ? "\\x" + hex(byte, 2) : std::string(1, c);
    }
    return quoted + "'";
}

// The length of the UTF-8 sequence at text[at] and its code point; 0 when
// the bytes there are no valid sequence (stray, truncated, overlong,
// surrogate or past U+10FFFF).
size_t utf8_sequence(const std::string &text, size_t at, uint32_t *code_point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    // `minimum` is the smallest code point that needs this length. A smaller decoded value is an
    // overlong form: 0xC0 0x80 decodes to 0, below 0x80, and is refused.
    uint32_t value = 0, minimum = 0;
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        // The lead is a continuation byte (0x80 to 0xBF) or 0xF8 and above, neither of which can
        // begin a sequence.
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of the text for a sequence
    // cut off there.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For 0xC3 0xA9 the lead leaves 3, and 3 << 6 | 0x29
        // is 0xE9.
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    // *code_point is written only after this test, so a caller's initial value survives a failed
    // call.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code_point = value;
    return length;
}

// Where `text` stops being UTF-8, as "0xE9 0x74 at byte 5"; empty when it
// is UTF-8 throughout.
std::string first_non_utf8(const std::string &text) {
    for (size_t at = 0; at < text.size();) {
        uint32_t code_point = 0;
        const size_t length = utf8_sequence(text, at, &code_point);
        if (length != 0) {
            at += length;
            continue;
        }
        std::string bytes;
        // Shows at most four bytes, the longest a UTF-8 sequence can be, and fewer at the end of
        // the text.
        for (size_t i = at; i < text.size() && i < at + 4; ++i)
            bytes += (bytes.empty() ? "0x" : " 0x") + hex(static_cast<unsigned char>(text[i]), 2);
        // `at` counts from 0 and the message from 1.
        return bytes + " at byte " + std::to_string(at + 1);
    }
    return "";
}

// Why the font cannot write `text` (UTF-8), naming the first character it
// lacks as the character it is, not as the bytes that encode it.
std::string describe_missing_glyph(const std::string &text) {
    const std::string tail = "; the built-in font has printable ASCII only";
    for (size_t at = 0; at < text.size();) {
        uint32_t code_point = 0;
        // The floor of 1 keeps the loop moving even where no valid sequence starts; lines are
        // checked as UTF-8 before they are tokenized, so a scene's own text does not depend on it.
        const size_t length = std::max<size_t>(1, utf8_sequence(text, at, &code_point));
        // Code points are written with four digits, or six above 0xFFFF: U+00E9, U+01F600.
        const std::string name = "U+" + hex(code_point, code_point > 0xFFFF ? 6 : 4);
        if (code_point < 0x20 || code_point == 0x7F)
            return "the text holds a control character (" + name + ")" + tail;
        if (code_point >= 0x80)
            return "the text holds the character '" + text.substr(at, length) + "' (" + name + ")" + tail;
        at += length;
    }
    // Reached when every character is printable ASCII by the tests above, or the text is empty, so
    // there is no character to name.
    return "the text holds a character the built-in font lacks" + tail;
}

bool separator(char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)); }

// One word of a line. `quoted` has to be kept because quoting changes the meaning: a quoted 5 is
// text and not a number, a quoted 0..9 is no ramp, and a quoted statement name is no statement.
struct Token {
    std::string text;
    bool quoted = false;
    // Kept as written because two readers need it: Words::check_gap counts its commas, and
    // Words::rest_as_text puts it back between the words of a text.
    std::string gap;  // the spaces and commas before it, as written
};

struct Line {
    std::vector<Token> tokens;
    std::string trailing;  // the spaces and commas after the last word
};

// Splits a line into words, separated by spaces, commas or both, as scripts
// write calls; "..." makes one word of text with spaces and commas (\" and
// \\ inside it stand for " and \), and # outside quotes ends the line.
Line tokenize(const std::string &line, const Location &where) {
    Line result;
    std::vector<Token> &tokens = result.tokens;
    // Collects separators until a word takes them as its gap; whatever is left at the end of the
    // line becomes `trailing`.
    std::string gap;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (separator(c)) {
            gap += line[i++];
        } else if (c == '#') {
            // Also reached right after an unquoted word, whose loop stops at #, so "16#note" gives
            // the word 16 and then ends the line.
            break;
        } else if (c == '"') {
            Token token{"", true, std::move(gap)};
            // A moved-from string has an unspecified value, so it is emptied before the next gap
            // is collected.
            gap.clear();
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    token.text += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    // The word ends here even when no separator follows: "a"b gives two words, the
                    // second with an empty gap.
                    closed = true;
                    break;
                } else {
                    token.text += line[i++];
                }
            }
            if (!closed) throw SceneError(where, "expected a closing \" before the end of the line");
            tokens.push_back(token);
        } else {
            // An unquoted word runs to the next separator or #, so a quote in its middle is an
            // ordinary character of it.
            Token token{"", false, std::move(gap)};
            gap.clear();
            while (i < line.size() && !separator(line[i]) && line[i] != '#') token.text += line[i++];
            tokens.push_back(token);
        }
    }
    result.trailing = gap;
    return result;
}

size_t commas(const std::string &gap) { return size_t(std::count(gap.begin(), gap.end(), ',')); }

// Runs of spaces as one space.
std::string collapse_spaces(const std::string &text) {
    std::string out;
    for (const char c : text) {
        // A tab or other white space comes out as a plain space. Commas break a run, so the spaces
        // on both sides of one survive as one each.
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!space) out += c;
        else if (out.empty() || out.back() != ' ') out += ' ';
    }
    return out;
}

// The optimal string alignment distance (edits and swaps of neighbours),
// ignoring case.
size_t edit_distance(const std::string &a, const std::string &b) {
    const std::string x = lower(a), y = lower(b);
    // d[i][j] is the distance between the first i letters of x and the first j letters of y. Row 0
    // and column 0 are pure insertions or deletions, hence the counts filled in below.
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        for (size_t j = 1; j <= y.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
            // Two neighbours swapped cost one edit instead of two, so "claer" is at distance 1
            // from "clear", within the limit for a five-letter word.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// Serves the suggestions alone. Parser::statement holds the dispatch and its own list in the error
// message, so a new statement has to be added in all three places.
const char *const kStatements[] = {"display", "surface", "include", "frames", "fps", "clear", "paint", "text"};

// " (did you mean X?)" for the statements and commands nearest to `word`,
// a slip of one letter in a short word or two in a longer one; else "".
std::string did_you_mean(const std::string &word) {
    const size_t limit = word.size() < 6 ? 1 : 2;
    // Starts at the limit, so a name exactly at the limit is still accepted, and shrinks as closer
    // names turn up.
    size_t best = limit;  // the farthest a suggestion may be
    std::vector<std::string> nearest;
    const auto consider = [&](const std::string &name) {
        // The distance is at least the difference in length: skip the
        // table, which a long word would make large.
        const size_t apart = word.size() > name.size() ? word.size() - name.size() : name.size() - word.size();
        if (apart > limit) return;
        const size_t distance = edit_distance(word, name);
        if (distance > best) return;
        // A closer name throws out the earlier ones, and equally close names are kept together.
        // For 'ExBltRetA' only ExBltRectA, at distance 1, is left.
        if (distance < best) nearest.clear();
        best = distance;
        nearest.push_back(name);
    };
    for (const char *name : kStatements) consider(name);
    for (const CommandSyntax &c : command_syntax()) consider(c.name);
    if (nearest.empty()) return "";
    std::string names;
    // Joins with commas and a final "or": one name stands alone, two give "A or B", three "A, B or
    // C".
    for (size_t i = 0; i < nearest.size(); ++i)
        names += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    return " (did you mean " + names + "?)";
}

std::string names_of_commands() {
    std::string names;
    for (const CommandSyntax &c : command_syntax()) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

// Gives the call as it is written in a scene, such as "ExBltA SURFACE X Y MASK".
std::string usage_of(const CommandSyntax &c) {
    std::string usage = c.name;
    for (const char *a : c.arguments) usage += std::string(" ") + a;
    return usage;
}

// Matches the exact spelling, case included, and returns null for an unknown name; surface()
// relies on that to tell a pattern from other words.
const PatternSyntax *find_pattern(const std::string &name) {
    for (const PatternSyntax &p : pattern_syntax())
        if (name == p.name) return &p;
    return nullptr;
}

std::string names_of_patterns() {
    std::string names;
    for (const PatternSyntax &p : pattern_syntax()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

// An optionally signed decimal integer filling [first, last); false when it
// is none, with *too_large set when it is one but outside 64 bits.
bool parse_int64(const char *first, const char *last, int64_t *value, bool *too_large) {
    // std::from_chars takes a minus but no plus, so a plus is skipped here. In "+-5" it is left in
    // place so that the parse fails, and a lone "+" fails in the same way.
    if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
    const auto parsed = std::from_chars(first, last, *value);
    // Comes before the overflow test because from_chars also reports where the digits end: a huge
    // number followed by a letter is no integer, rather than one that is too large.
    if (parsed.ptr != last || first == last) return false;
    // *too_large is set here but not cleared anywhere in this function, so the caller starts it at
    // false. parse_ramp uses that to gather the answer over several numbers.
    if (parsed.ec == std::errc::result_out_of_range) {
        *too_large = true;
        return false;
    }
    return parsed.ec == std::errc();
}

// A word meant as a ramp: a number cannot hold ".." or "%".
bool looks_like_ramp(const Token &token) {
    // A quoted word is not a ramp; expect_integer tests for that case separately so that it can
    // tell the user to drop the quotes.
    return !token.quoted && (token.text.find("..") != std::string::npos || token.text.find('%') != std::string::npos);
}

const char *const kRampForms = "A..B, A..B..A or A+S%M";

// A..B, A..B..A or A+S%M, without spaces; false with *why set.
bool parse_ramp(const std::string &text, Ramp *ramp, std::string *why) {
    const char *const begin = text.data(), *const end = text.data() + text.size();
    // Shared by all the numbers of the ramp, so that malformed() can say that one of them is
    // outside 64 bits.
    bool too_large = false;
    const auto number = [&](const char *first, const char *last, int64_t *value) {
        return parse_int64(first, last, value, &too_large);
    };
    const auto malformed = [&] {
        *why = too_large ? "the ramp " + quote(text) + " holds a number outside 64 bits"
                         : "expected a ramp (" + std::string(kRampForms) + ", written without spaces), got " +
                               quote(text);
        return false;
    };
    // The dots are looked for before the percent sign, so "1..2%3" is read as A..B and refused
    // because "2%3" is no number.
    const size_t dots = text.find("..");
    if (dots != std::string::npos) {
        // For "0..100..0" the first dots are at 1 and the second at 6, which makes A 0, B 100 and
        // the way back 0.
        const size_t second = text.find("..", dots + 2);
        const char *const to_end = second == std::string::npos ? end : begin + second;
        if (!number(begin, begin + dots, &ramp->from) || !number(begin + dots + 2, to_end, &ramp->to))
            return malformed();
        ramp->kind = Ramp::Kind::Line;
        if (second == std::string::npos) return true;
        int64_t back = 0;
        if (!number(begin + second + 2, end, &back)) return malformed();
        // The last number carries no information of its own: Ramp stores just `from` and `to`, so
        // a different end could not be represented.
        if (back != ramp->from) {
            *why = "the ramp " + quote(text) + " goes there and back, so it ends where it began: " +
                   std::to_string(ramp->from) + ".." + std::to_string(ramp->to) + ".." + std::to_string(ramp->from);
            return false;
        }
        ramp->kind = Ramp::Kind::ThereAndBack;
        return true;
    }
    const size_t percent = text.find('%');
    // The + that ends A: past A's own sign and at least one digit.
    const size_t plus = text.find('+', text.size() > 1 && (text[0] == '+' || text[0] == '-') ? 2 : 1);
    // The plus must come before the percent sign, so "5%3+1" is refused. In "-8+2%16" the search
    // starts at 2 and finds the plus there, giving A = -8, S = 2 and M = 16. S may be negative, as
    // in "10+-3%8".
    if (percent == std::string::npos || plus == std::string::npos || plus > percent) return malformed();
    if (!number(begin, begin + plus, &ramp->from) || !number(begin + plus + 1, begin + percent, &ramp->step) ||
        !number(begin + percent + 1, end, &ramp->modulus))
        return malformed();
    // value_at divides by M, so 0 has to be stopped here, and holds_everywhere counts on values
    // from 0 to M - 1.
    if (ramp->modulus < 1) {
        *why = "the ramp " + quote(text) + " wraps at " + std::to_string(ramp->modulus) + "; M must be at least 1";
        return false;
    }
    ramp->kind = Ramp::Kind::Step;
    return true;
}

// What a number of a line is, for the messages about it: a command's
// argument is named only when a message needs it, since long scenes hold
// many of them.
class What {
public:
    // Holds pointers and copies nothing, so what it is made from must outlive it. The callers
    // build it in the argument list of an expect_* call, where a temporary string lives until that
    // call returns.
    What(const std::string &text) : text_(&text) {}
    What(const char *text) : literal_(text) {}
    What(const CommandSyntax &command, size_t index) : command_(&command), index_(index) {}

    // Each constructor sets one of the three pointers, and the first one found decides. Arguments
    // are counted from 1 in messages: index 4 of MorvaneBlt reads "argument 5 (OPACITY) of
    // MorvaneBlt".
    std::string text() const {
        if (text_ != nullptr) return *text_;
        if (literal_ != nullptr) return literal_;
        return "argument " + std::to_string(index_ + 1) + " (" + command_->arguments[index_] + ") of " +
               command_->name;
    }

private:
    const std::string *text_ = nullptr;
    const char *literal_ = nullptr;
    const CommandSyntax *command_ = nullptr;
    size_t index_ = 0;
};

// One line's words, read front to back; every expect_* names what it wanted
// when the line does not have it.
class Words {
public:
    Words(Line line, Location where)
        : tokens_(std::move(line.tokens)), trailing_(std::move(line.trailing)), where_(std::move(where)) {}

    bool at_end() const { return next_ >= tokens_.size(); }
    size_t remaining() const { return tokens_.size() - next_; }
    // Needs a word to be left: there is no bounds check, so callers test at_end() first or know
    // that the line is not empty.
    const Token &peek() const { return tokens_[next_]; }
    const Location &where() const { return where_; }

    // Being noreturn, it lets the callers carry on below a failed test without a return of their
    // own.
    [[noreturn]] void fail(const std::string &message) const { throw SceneError(where_, message); }

    // A comma stands between two words, once.
    void check_separators() const {
        // Looks at the whole rest of the line before any argument is read, so a stray comma is
        // reported as such and not as a wrong number of arguments. A text line skips this, since
        // commas may belong to its text.
        for (size_t i = next_; i < tokens_.size(); ++i) check_gap(i);
        if (commas(trailing_) > 0) fail("a comma at the end of the line; an argument is missing after it");
    }

    std::string expect_word(const std::string &what) {
        if (at_end()) fail("expected " + what + " before the end of the line");
        check_gap(next_);
        return tokens_[next_++].text;
    }

    // The rest of the line as text: its words with the commas between and
    // after them, runs of spaces as one.
    std::string rest_as_text() {
        // Only the gaps are collapsed; spaces inside a quoted word stay. `Hello,   big world`
        // becomes "Hello, big world". The gap before the first word just separates it from the
        // colour and is dropped.
        std::string text;
        for (bool first = true; !at_end(); first = false) {
            if (first) check_gap(next_);
            else text += collapse_spaces(tokens_[next_].gap);
            text += tokens_[next_++].text;
        }
        // Commas after the last word are part of the text, but the spaces at its very end are not.
        std::string after = collapse_spaces(trailing_);
        while (!after.empty() && after.back() == ' ') after.pop_back();
        return text + after;
    }

    // From here on a number of the line may be a ramp (commands and paint).
    void allow_ramps() { ramps_allowed_ = true; }
    // Hands the ramps over and leaves none behind, so it is meant to be called once, when the
    // line's step is stored.
    std::vector<RampedNumber> take_ramps() { return std::move(ramps_); }

    // `slot` says which number of the line this is, where it may be a ramp;
    // then the value returned is frame 0's and the ramp is kept for the
    // step, its other frames checked once the frame count is known.
    int64_t expect_integer(const What &what, int64_t min, int64_t max, int slot = -1) {
        const bool ramp_here = ramps_allowed_ && slot >= 0;
        const auto range = [&] {
            return what.text() + " (an integer from " + std::to_string(min) + " to " + std::to_string(max) + ")";
        };
        if (at_end()) fail("expected " + range() + " before the end of the line");
        const Token &token = tokens_[next_];
        const std::string &t = token.text;
        // The same word is tried as if it were unquoted, because looks_like_ramp refuses quoted
        // words outright.
        if (ramp_here && token.quoted && looks_like_ramp(Token{t, false, ""}))
            fail("expected " + range() + " or a ramp, got " + quote(t) + " in quotes; a ramp (" + kRampForms +
                 ") is written without them");
        if (looks_like_ramp(token)) {
            if (!ramp_here)
                fail(what.text() + " cannot change from frame to frame, got the ramp " + quote(t) +
                     "; ramps stand only for the numbers of commands and paint lines");
            RampedNumber ramped;
            std::string why;
            if (!parse_ramp(t, &ramped.ramp, &why)) fail(why);
            ramped.slot = slot;
            // The range and the name travel with the ramp, as check_ramps needs them long after
            // this line has been read.
            ramped.min = min;
            ramped.max = max;
            ramped.what = what.text();
            // A step ramp is already wrapped here: "-8+2%16" gives 8 at frame 0. The value is not
            // held to min and max yet, and a caller may narrow it; Parser::check_ramps throws for
            // a value out of range before the scene is handed out.
            int64_t first = 0;
            ramped.ramp.value_at(0, 1, &first);  // frame 0 needs no arithmetic that could overflow
            check_gap(next_);
            ++next_;
            ramps_.push_back(std::move(ramped));
            return first;
        }
        int64_t value = 0;
        bool too_large = false;
        // A quoted word is never taken as a number, even when it holds digits alone.
        const bool whole = !token.quoted && parse_int64(t.data(), t.data() + t.size(), &value, &too_large);
        if (!whole || value < min || value > max) fail("expected " + range() + ", got " + quote(t));
        check_gap(next_);
        ++next_;
        return value;
    }

    int32_t expect_int32(const What &what, int64_t min, int64_t max, int slot = -1) {
        // The cast is exact as long as min and max fit 32 bits, so callers pass such bounds. A
        // ramp's first value may still be out of range here and is judged later, in check_ramps.
        return int32_t(expect_integer(what, min, max, slot));
    }

    // `whose` names the colour: "the clear colour"; `slot` is its red's.
    Rgb expect_colour(const std::string &whose, int slot = -1) {
        // Keeps -1 as "no slot" for all three channels, where adding i would turn it into slot 0
        // or 1. With a slot, green and blue take the next two numbers, an order that set_number
        // undoes.
        const auto next = [slot](int i) { return slot < 0 ? -1 : slot + i; };
        Rgb c;
        c.r = uint8_t(expect_integer("the red of " + whose, 0, 255, next(0)));
        c.g = uint8_t(expect_integer("the green of " + whose, 0, 255, next(1)));
        c.b = uint8_t(expect_integer("the blue of " + whose, 0, 255, next(2)));
        return c;
    }

    void expect_end(const std::string &after) const {
        if (!at_end()) fail("expected the end of the line after " + after + ", got " + quote(tokens_[next_].text));
    }

private:
    void check_gap(size_t index) const {
        // One comma between two words is a plain separator. The first word may have none before
        // it, and a second comma in one gap means an empty argument.
        const size_t n = commas(tokens_[index].gap);
        if (n > 0 && index == 0) fail("a comma at the start of the line");
        if (n > 1)
            fail("two commas with nothing between them before " + quote(tokens_[index].text) +
                 "; an argument is missing");
    }

    std::vector<Token> tokens_;
    std::string trailing_;
    size_t next_ = 0;
    Location where_;
    bool ramps_allowed_ = false;
    std::vector<RampedNumber> ramps_;
};

class Parser {
public:
    // An empty reader means that files are read from disk; otherwise the reader serves each scene
    // file, included ones too.
    explicit Parser(const FileReader &reader = {}) : reader_(reader) {}

    Scene finish(const std::string &name) {
        if (!have_display_)
            throw SceneError({name, 0}, "no display line; a scene begins with one, e.g. 'display 320 240 16'");
        // Has to wait until the last line is read, since a frames line may come after the ramps
        // that depend on it.
        check_ramps();
        // Moves the scene out, so a Parser is good for one finish(), after all parsing.
        return std::move(scene_);
    }

    void parse_file(const std::string &path, int depth, const Location *included_from) {
        std::string text, reason;
        if (!read(path, &text, &reason)) {
            const std::string message = "cannot read scene " + quote(path) + ": " + reason;
            // A failure to open an included file is reported at the include line, where it can be
            // corrected; the outermost file has no such line and is named itself.
            if (included_from != nullptr) throw SceneError(*included_from, message);
            throw SceneError({path, 0}, message);
        }
        // Relative paths in a file are taken from that file's own folder, so an included scene
        // finds its pictures wherever the including one lies. A bare file name has no parent,
        // which becomes ".".
        const fs::path folder = fs::path(path).parent_path();
        parse_text(text, path, folder.empty() ? "." : folder.string(), depth);
    }

    void parse_text(const std::string &file_text, const std::string &name, const std::string &folder, int depth) {
        // Editors on Windows often begin a UTF-8 file with a byte-order mark.
        const std::string bom = "\xEF\xBB\xBF";
        // Left in place, the mark would become part of the first word and no statement would match
        // it.
        const std::string text = file_text.compare(0, bom.size(), bom) == 0 ? file_text.substr(bom.size()) : file_text;
        // Runs before the text is cut into lines, so a binary file gives one clear message instead
        // of an error about its first odd line.
        refuse_binary(text, name);
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            // getline cuts at the line feed alone, so a file with CR LF endings would otherwise
            // leave a carriage return on each line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Location where{name, number};
            // Done before tokenizing, so that messages which quote words of the line work on valid
            // UTF-8.
            const std::string bad = first_non_utf8(line);
            if (!bad.empty())
                throw SceneError(where, "the line holds bytes that are not UTF-8 (" + bad +
                                            " of the line); a scene is UTF-8 text");
            Line tokens = tokenize(line, where);
            if (tokens.tokens.empty()) {
                // A blank line or one with just a comment is skipped, but stray commas are an
                // error even when a comment follows them.
                if (commas(tokens.trailing) > 0) throw SceneError(where, "a line of nothing but commas");
                continue;
            }
            Words words(std::move(tokens), where);
            statement(words, folder, depth);
        }
    }

private:
    bool read(const std::string &path, std::string *text, std::string *reason) const {
        if (reader_) {
            std::vector<uint8_t> bytes;
            if (!reader_(path, &bytes, reason)) return false;
            text->assign(bytes.begin(), bytes.end());
            return true;
        }
        // Binary mode hands over the bytes unchanged, so line endings reach parse_text alike on
        // every platform.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            *reason = std::strerror(errno);
            return false;
        }
        std::stringstream content;
        // An empty file makes this insertion set the stream's fail bit, but str() still gives an
        // empty text, which counts as read.
        content << in.rdbuf();
        *text = content.str();
        return true;
    }

    // "little-endian" or "big-endian" for text that is UTF-16, by its byte-order
    // mark or, without one, by NULs in every other byte of its start (the
    // high bytes of ASCII); null otherwise.
    static const char *utf16_order(const std::string &text) {
        if (text.compare(0, 2, "\xFF\xFE") == 0) return "little-endian";
        if (text.compare(0, 2, "\xFE\xFF") == 0) return "big-endian";
        // Rounded down to an even length so that both bytes of each pair are looked at; a text of
        // one byte gives 0 and is not judged.
        const size_t length = std::min<size_t>(text.size(), 512) & ~size_t(1);
        if (length == 0) return nullptr;
        bool nul_even = true, nul_odd = true, none_even = true, none_odd = true;
        for (size_t i = 0; i < length; ++i) {
            const bool nul = text[i] == '\0';
            if (i % 2 == 0) {
                nul_even = nul_even && nul;
                none_even = none_even && !nul;
            } else {
                nul_odd = nul_odd && nul;
                none_odd = none_odd && !nul;
            }
        }
        // ASCII "di" in little-endian UTF-16 is 64 00 69 00: NULs at every odd offset and none at
        // the even ones. One character outside ASCII's high byte in the sample breaks the pattern,
        // and the NUL test in refuse_binary then answers instead.
        if (nul_odd && none_even) return "little-endian";
        if (nul_even && none_odd) return "big-endian";
        return nullptr;
    }

    // A picture or other binary file named as the scene: one line that says
    // so, rather than an error quoting its bytes.
    static void refuse_binary(const std::string &text, const std::string &name) {
        const Location whole{name, 0};
        if (text.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0)
            throw SceneError(whole, "this is a PNG picture, not a scene; a scene is a text file of lines such as "
                                    "'display 320 240 16', and names its pictures on surface lines ('surface 0 file "
                                    "PATH')");
        // Tested before the plain NUL search below, which would also fire on UTF-16 text and call
        // it a binary file.
        const char *utf16 = utf16_order(text);
        if (utf16 != nullptr)
            throw SceneError(whole, std::string("this scene is UTF-16 text (") + utf16 +
                                        "); save it as UTF-8, which is what a scene is, and open it again");
        const size_t nul = text.find('\0');
        if (nul != std::string::npos)
            throw SceneError(whole, "this is a binary file, not a scene (a NUL byte at byte " +
                                        std::to_string(nul + 1) + "); a scene is UTF-8 text");
    }

    void statement(Words &w, const std::string &folder, int depth) {
        const Token &first = w.peek();
        // The quotes are put back for a quoted first word, so that "clear" in quotes matches no
        // statement and is shown as it was written.
        const std::string keyword = first.quoted ? "\"" + first.text + "\"" : first.text;
        if (keyword != "text") w.check_separators();
        // Consumes the keyword, so each handler below starts at its first argument.
        w.expect_word("a statement");
        // include and display are handled before the test for a display, so the display line may
        // itself stand in an included file.
        if (keyword == "include") return include(w, folder, depth);
        if (keyword == "display") return display(w);
        if (!have_display_) w.fail("expected 'display WIDTH HEIGHT BITS' before " + quote(keyword) + did_you_mean(keyword));
        if (keyword == "surface") return surface(w, folder);
        if (keyword == "frames") return frames(w);
        if (keyword == "fps") return fps(w);
        if (keyword == "clear") return clear(w);
        if (keyword == "paint") return paint(w);
        if (keyword == "text") return text(w);
        if (const CommandSyntax *command = find_command(keyword)) return call(w, *command);

        std::string message = "unknown command " + quote(keyword);
        // did_you_mean ignores case and may offer the same name. For a word that differs from a
        // command in case alone, the loop below replaces the hint with one that says so.
        std::string hint = did_you_mean(keyword);
        for (const CommandSyntax &c : command_syntax())
            if (lower(c.name) == lower(keyword))
                hint = " (command names are case-sensitive: did you mean " + std::string(c.name) + "?)";
        w.fail(message + hint +
               "; expected one of display, surface, include, frames, fps, clear, paint, text, or a command: " + names_of_commands());
    }

    void include(Words &w, const std::string &folder, int depth) {
        const std::string path = w.expect_word("the path of the scene file to include");
        w.expect_end("the included path");
        // The outermost file has depth 0 and each include adds one, so a file that includes itself
        // ends here with an error instead of recursing until the stack runs out.
        if (depth >= kMaxIncludeDepth)
            w.fail("includes nested more than " + std::to_string(kMaxIncludeDepth) +
                   " deep (does a file include itself?)");
        // The included lines go into this same Parser: its display, surfaces and steps are added
        // to the scene right at this point, and the line after the include sees them.
        parse_file(resolve(folder, path), depth + 1, &w.where());
    }

    // Every frame's value of every ramp, now that the frame count is known
    // (a frames line may follow the steps it animates).
    void check_ramps() const {
        // The quick test settles most ramps at two or three frames. Only when it is unsure is
        // every frame tried, which either finds the first bad frame or shows that there is none.
        for (const Step &step : scene_.steps)
            for (const RampedNumber &ramped : step.ramps)
                if (!holds_everywhere(ramped)) check_every_frame(step, ramped);
    }

    // Whether the ramp keeps to its range in every frame, seen from the
    // frames where it is at its extremes: a line and its way back move one
    // way from A to the far end; a step's product grows in size with the
    // frame, and the step lies from 0 to M - 1.  False when unsure.
    bool holds_everywhere(const RampedNumber &ramped) const {
        const int32_t last = scene_.frames - 1;
        std::vector<int32_t> extremes = {0, last};
        // The far end lies in the middle. With 5 frames that is frame 2; with 6 frames it is 2 and
        // 3, which share one value.
        if (ramped.ramp.kind == Ramp::Kind::ThereAndBack) extremes = {0, last / 2, (last + 1) / 2};
        for (const int32_t frame : extremes) {
            int64_t value = 0;
            // An overflow would show at these frames first, since the products inside value_at are
            // largest there.
            if (!ramped.ramp.value_at(frame, scene_.frames, &value)) return false;
            if (ramped.ramp.kind != Ramp::Kind::Step && (value < ramped.min || value > ramped.max)) return false;
        }
        // Looks at what a step could give, not at what it does give. For a colour, "0+64%300" is
        // unsure since 299 exceeds 255: over 4 frames it stays at 0, 64, 128 and 192 and passes
        // the full check, but with a fifth frame it reaches 256 and is refused.
        return ramped.ramp.kind != Ramp::Kind::Step || (ramped.min <= 0 && ramped.ramp.modulus - 1 <= ramped.max);
    }

    // The first frame where the ramp leaves its range, as an error.
    void check_every_frame(const Step &step, const RampedNumber &ramped) const {
        for (int32_t frame = 0; frame < scene_.frames; ++frame) {
            int64_t value = 0;
            const bool computed = ramped.ramp.value_at(frame, scene_.frames, &value);
            // Returning without a throw is a normal outcome: the ramp keeps its range in all the
            // frames this scene has.
            if (computed && value >= ramped.min && value <= ramped.max) continue;
            const std::string at = " at frame " + std::to_string(frame) + " of " + std::to_string(scene_.frames);
            if (!computed)
                throw SceneError(step.where, "the ramp " + quote(ramped.ramp.text()) + " for " + ramped.what +
                                                 " leaves 64-bit integers" + at);
            // A command's argument has the full 32-bit range, which the message names as such,
            // because the two long limits alone would say little.
            const bool int32 = ramped.min == INT32_MIN && ramped.max == INT32_MAX;
            throw SceneError(step.where, "the ramp " + quote(ramped.ramp.text()) + " gives " + ramped.what +
                                             " the value " + std::to_string(value) + at + ", outside " +
                                             (int32 ? "32 bits (" : "") + std::to_string(ramped.min) + " to " +
                                             std::to_string(ramped.max) + (int32 ? ")" : ""));
        }
    }

    void frames(Words &w) {
        // 0 stands for "no such line yet", as lines are counted from 1.
        if (frames_line_ != 0) w.fail("a second frames line; the frame count is given once, at line " + std::to_string(frames_line_));
        scene_.frames = w.expect_int32("the number of frames", 1, kMaxFrames);
        w.expect_end("the number of frames");
        frames_line_ = w.where().line;
    }

    void fps(Words &w) {
        if (fps_line_ != 0) w.fail("a second fps line; the rate is given once, at line " + std::to_string(fps_line_));
        scene_.fps = w.expect_int32("the frames a second", 1, kMaxFps);
        w.expect_end("the frames a second");
        fps_line_ = w.where().line;
    }

    void display(Words &w) {
        if (have_display_)
            w.fail("a second display line; the display is declared once, at line " + std::to_string(display_line_) +
                   " of " + display_file_);
        scene_.width = w.expect_int32("the display width", 1, kMaxSide);
        scene_.height = w.expect_int32("the display height", 1, kMaxSide);
        // The range here just bounds the number; display_format_from_number decides which depths
        // inside it exist.
        const int64_t bits = w.expect_integer("the display's bits per pixel: 8, 15, 16, 24 or 32", 8, 32);
        if (!display_format_from_number(int(bits), &scene_.format))
            w.fail("expected the display's bits per pixel: 8, 15, 16, 24 or 32, got " + std::to_string(bits));
        w.expect_end("the display's bits per pixel");
        have_display_ = true;
        display_line_ = w.where().line;
        display_file_ = w.where().file;
    }

    void surface(Words &w, const std::string &folder) {
        SurfaceDecl decl;
        decl.where = w.where();
        // A surface's number has to equal its index in scene_.surfaces. check_surface depends on
        // that when it compares a number with the size of the list alone.
        const int32_t expected = int32_t(scene_.surfaces.size());
        decl.number = w.expect_int32("the surface number", 0, kMaxSurfaces - 1);
        if (decl.number != expected)
            w.fail("expected surface number " + std::to_string(expected) +
                   ": surfaces are numbered 0, 1, 2 ... in the order they are declared");
        // Looked at without consuming it, because pattern() reads the pattern's name itself.
        const std::string source = w.at_end() ? "" : w.peek().text;
        if (source == "file") {
            w.expect_word("file");
            const std::string path = w.expect_word("the path of a PNG file");
            // "" names no file, and an empty decl.file would stand for a pattern.
            if (path.empty()) w.fail("expected the path of a PNG file, got an empty path (\"\")");
            decl.file = resolve(folder, path);
        } else if (find_pattern(source) != nullptr) {
            // The line has not called allow_ramps(), so the slots that pattern() passes have no
            // effect and a ramp in a surface's pattern is refused.
            decl.pattern = pattern(w);
        } else {
            w.fail("expected 'file PATH' or a pattern (" + names_of_patterns() + ") after the surface number" +
                   (source.empty() ? std::string() : ", got " + quote(source)));
        }
        surface_options(w, &decl);
        scene_.surfaces.push_back(std::move(decl));
    }

    // [as picture|alpha|luminance|sheet] [key R G B|key auto] [threshold A]
    // [fail access|lock|colorkey]..., in any order.
    static void surface_options(Words &w, SurfaceDecl *decl) {
        // Flags of their own, because the declaration alone does not show whether `as picture` or
        // a threshold was written or is just the default.
        bool have_use = false, have_threshold = false;
        while (!w.at_end()) {
            const std::string word = w.expect_word("an option");
            if (word == "fail") {
                const std::string what = w.expect_word("what fails after 'fail': access, lock or colorkey");
                // Points at the flag the word selects, so one test catches a repeated fault, while
                // different faults may be combined on one surface.
                bool *fault = what == "access" ? &decl->fail_access
                              : what == "lock" ? &decl->fail_lock
                              : what == "colorkey" ? &decl->fail_colorkey
                                                   : nullptr;
                if (fault == nullptr) w.fail("expected access, lock or colorkey after 'fail', got " + quote(what));
                if (*fault) w.fail("a second 'fail " + what + "' for the surface");
                *fault = true;
            } else if (word == "key") {
                if (decl->keyed()) w.fail("a second colour key for the surface");
                // "auto" in quotes is not the keyword; it falls through to the colour and is
                // refused there as a number.
                if (!w.at_end() && w.peek().text == "auto" && !w.peek().quoted) {
                    w.expect_word("auto");
                    decl->auto_key = true;
                } else {
                    decl->key = w.expect_colour("the colour key ('key R G B' or 'key auto')");
                }
            } else if (word == "as") {
                if (have_use) w.fail("a second 'as' for the surface");
                if (decl->file.empty()) w.fail("'as' reads a PNG's alpha or colours: it needs 'file PATH'");
                const std::string use = w.expect_word("what the picture is used as: picture, alpha, luminance or sheet");
                if (use == "picture") decl->use = PictureUse::Picture;
                else if (use == "alpha") decl->use = PictureUse::AlphaMask;
                else if (use == "luminance") decl->use = PictureUse::LuminanceMask;
                else if (use == "sheet") decl->use = PictureUse::Sheet;
                else w.fail("expected picture, alpha, luminance or sheet after 'as', got " + quote(use));
                have_use = true;
            } else if (word == "threshold") {
                if (have_threshold) w.fail("a second threshold for the surface");
                decl->alpha_threshold = int(w.expect_integer("the alpha threshold", 1, 255));
                have_threshold = true;
            } else {
                w.fail("expected 'key R G B', 'key auto', 'as picture|alpha|luminance|sheet', 'threshold A', "
                       "'fail access|lock|colorkey' or the end of the line, got " + quote(word));
            }
        }
        // The rules that link options are checked after the loop, because the options may come in
        // any order and a key can follow the `as` or `threshold` it has to agree with.
        const bool mask = decl->use == PictureUse::AlphaMask || decl->use == PictureUse::LuminanceMask;
        if (mask && decl->keyed())
            w.fail("a mask made from a picture takes no colour key (the key that counts is the source's)");
        if (decl->fail_colorkey && !decl->keyed())
            w.fail("'fail colorkey' makes reading the surface's colour key fail: it needs 'key R G B' or 'key auto' "
                   "(a surface without a key has none to read)");
        // All three conditions need the finished declaration: a picture from a file, a key, and a
        // use that is not a mask.
        if (have_threshold && (decl->file.empty() || !decl->keyed() || mask))
            w.fail("'threshold' says which of a PNG's pixels become the colour key: it needs 'file PATH' and a key");
    }

    Pattern pattern(Words &w) {
        const std::string name = w.expect_word("a pattern");
        const PatternSyntax *syntax = find_pattern(name);
        if (syntax == nullptr) w.fail("expected a pattern (" + names_of_patterns() + "), got " + quote(name));
        Pattern p;
        p.kind = syntax->kind;
        const std::string of =
            std::string(" of the ") + syntax->name + " pattern (" + syntax->name + " " + syntax->arguments + ")";
        // The slot numbers matter on paint lines alone, where ramps are allowed; set_number later
        // uses them to find the field.
        p.width = w.expect_int32("the width" + of, 1, kMaxSide, kPaintWidth);
        p.height = w.expect_int32("the height" + of, 1, kMaxSide, kPaintHeight);
        // How many numbers follow depends on the pattern: the cell and the second colour are read
        // just for patterns that have them, and otherwise keep their defaults.
        if (syntax->has_cell) p.cell = w.expect_int32("the cell size" + of, 1, kMaxSide, kPaintCell);
        p.first = w.expect_colour("the first colour" + of, kPaintFirstRed);
        if (syntax->colours == 2) p.second = w.expect_colour("the second colour" + of, kPaintSecondRed);
        return p;
    }

    int32_t target(Words &w) {
        const std::string word = w.at_end() ? "" : w.peek().text;
        if (word == "screen") {
            w.expect_word("screen");
            return kScreen;
        }
        // A ramp's every frame must name a surface declared above, as a
        // number does.
        const bool ramp = !w.at_end() && looks_like_ramp(w.peek()) && !scene_.surfaces.empty();
        // A ramp is held to the surfaces declared so far: with two of them the range is 0 to 1, so
        // "0..2" over three frames is refused in finish(). With none declared the range would be
        // empty, so that case takes the plain branch and check_surface explains it.
        const int32_t number =
            ramp ? w.expect_int32("the surface painted on (a declared one)", 0, int64_t(scene_.surfaces.size()) - 1,
                                  kPaintTarget)
                 : w.expect_int32("'screen' or a surface number", 0, kMaxSurfaces - 1, kPaintTarget);
        check_surface(w, number);
        return number;
    }

    // paint and text work on the host's memory, which only declared surfaces have.
    void check_surface(const Words &w, int64_t number) const {
        // Uses the surfaces declared above this line; one declared further down does not count.
        if (number >= 0 && number < int64_t(scene_.surfaces.size())) return;
        const std::string declared =
            scene_.surfaces.empty() ? "no surface is declared yet"
            : scene_.surfaces.size() == 1
                ? "only surface 0 is declared so far"
                : "surfaces 0 to " + std::to_string(scene_.surfaces.size() - 1) + " are declared so far";
        w.fail("surface " + std::to_string(number) + " is not declared (" + declared + ")");
    }

    void clear(Words &w) {
        // No allow_ramps() here, so a ramp in the clear colour gets the message that it cannot
        // change from frame to frame.
        ClearStep step;
        step.colour = w.expect_colour("the clear colour");
        w.expect_end("the colour");
        add(w, step);
    }

    void paint(Words &w) {
        PaintStep step;
        // Must come before target(), as the surface painted on may be a ramp too.
        w.allow_ramps();
        step.target = target(w);
        step.x = w.expect_int32("the paint x", -kMaxPosition, kMaxPosition, kPaintX);
        step.y = w.expect_int32("the paint y", -kMaxPosition, kMaxPosition, kPaintY);
        step.pattern = pattern(w);
        w.expect_end("the pattern");
        add(w, step);
    }

    void text(Words &w) {
        TextStep step;
        // target() passes a slot, but a text line does not allow ramps, so a ramp is refused here
        // as well.
        step.target = target(w);
        step.x = w.expect_int32("the text x", -kMaxPosition, kMaxPosition);
        step.y = w.expect_int32("the text y", -kMaxPosition, kMaxPosition);
        step.colour = w.expect_colour("the text colour");
        // An empty pair of quotes counts as a word, so this fails just when nothing at all follows
        // the colour.
        if (w.at_end()) w.fail("expected the text to write before the end of the line");
        step.text = w.rest_as_text();
        if (first_missing_glyph(step.text) != 0) w.fail(describe_missing_glyph(step.text));
        add(w, step);
    }

    void call(Words &w, const CommandSyntax &command) {
        const size_t expected = command.arguments.size();
        // Counted before any value is read, so a wrong count gives the command's usage instead of
        // a complaint about a single argument.
        if (w.remaining() != expected)
            w.fail(std::string(command.name) + " takes " + std::to_string(expected) + " arguments (" +
                   usage_of(command) + "), got " + std::to_string(w.remaining()));
        CommandStep step;
        // Points into the static table of command_syntax(), whose entries stay where they are
        // until the program ends.
        step.command = &command;
        w.allow_ramps();
        // args ends up parallel to command.arguments, which argument() relies on, and a ramp's
        // slot is the same index, which step_at_frame writes to.
        for (size_t i = 0; i < expected; ++i)
            step.args.push_back(w.expect_int32(What(command, i), INT32_MIN, INT32_MAX, int(i)));
        // A surface number no surface line declares is passed on, as a
        // script would pass it: the plug-in answers as the engine makes it.
        add(w, step);
    }

    template <typename Action>
    void add(Words &w, Action action) {
        // The action already holds frame 0's numbers; the ramps stored beside it say which of them
        // change.
        scene_.steps.push_back(Step{w.where(), std::move(action), w.take_ramps()});
    }

    static std::string resolve(const std::string &folder, const std::string &path) {
        const fs::path p(path);
        // The "." folder is dropped, so "a.png" stays "a.png" in messages instead of turning into
        // "./a.png".
        if (p.is_absolute() || folder == ".") return p.string();
        return (fs::path(folder) / p).string();
    }

    FileReader reader_;
    Scene scene_;
    bool have_display_ = false;
    int display_line_ = 0;
    int frames_line_ = 0, fps_line_ = 0;
    std::string display_file_;
};

}  // namespace

SceneError::SceneError(const Location &where, const std::string &message)
    : std::runtime_error(where.file + (where.line > 0 ? ":" + std::to_string(where.line) : std::string()) +
                         ": error: " + message),
      where_(where),
      message_(message) {}

const std::vector<CommandSyntax> &command_syntax() {
    // The last list of each entry holds the positions of the arguments that name surfaces, counted
    // from 0: in MorvaneBltA, SURFACE is 0 and MASK is 5. It has to move along when an argument is
    // inserted before one of them.
    static const std::vector<CommandSyntax> table = {
        {"MorvaneBlt", {"SURFACE", "X", "Y", "MODE", "OPACITY"}, {0}},
        {"MorvaneBltFast", {"SURFACE", "X", "Y", "MODE", "OPACITY"}, {0}},
        {"MorvaneBltRect", {"SURFACE", "X", "Y", "LEFT", "TOP", "WIDTH", "HEIGHT", "MODE", "OPACITY"}, {0}},
        {"MorvaneBltFastRect", {"SURFACE", "X", "Y", "LEFT", "TOP", "WIDTH", "HEIGHT", "MODE", "OPACITY"}, {0}},
        {"MorvaneBltA", {"SURFACE", "X", "Y", "MODE", "OPACITY", "MASK"}, {0, 5}},
        {"MorvaneBltFastA", {"SURFACE", "X", "Y", "MODE", "OPACITY", "MASK"}, {0, 5}},
        {"MorvaneBltRectA",
         {"SURFACE", "X", "Y", "LEFT", "TOP", "WIDTH", "HEIGHT", "MODE", "OPACITY", "MASK", "MASKLEFT", "MASKTOP"},
         {0, 9}},
        {"MorvaneBltFastRectA",
         {"SURFACE", "X", "Y", "LEFT", "TOP", "WIDTH", "HEIGHT", "MODE", "OPACITY", "MASK", "MASKLEFT", "MASKTOP"},
         {0, 9}},
        {"ExBltA", {"SURFACE", "X", "Y", "MASK"}, {0, 3}},
        {"ExBltFastA", {"SURFACE", "X", "Y", "MASK"}, {0, 3}},
        {"ExBltRectA", {"SURFACE", "X", "Y", "LEFT", "TOP", "WIDTH", "HEIGHT", "MASK", "MASKLEFT", "MASKTOP"}, {0, 7}},
        {"ExBltFastRectA",
         {"SURFACE", "X", "Y", "LEFT", "TOP", "WIDTH", "HEIGHT", "MASK", "MASKLEFT", "MASKTOP"},
         {0, 7}},
    };
    return table;
}

// Case counts: "exblta" gives null, and the parser then adds the note about case to its message.
const CommandSyntax *find_command(const std::string &name) {
    for (const CommandSyntax &c : command_syntax())
        if (name == c.name) return &c;
    return nullptr;
}

// Finds the position by name, so callers need not know where each command puts, say, MASK. A
// command without that argument gives nullopt. Needs args to be as long as the command's list, as
// the parser makes it.
std::optional<int32_t> argument(const CommandStep &step, const char *name) {
    const std::vector<const char *> &names = step.command->arguments;
    for (size_t i = 0; i < names.size(); ++i)
        if (std::strcmp(names[i], name) == 0) return step.args[i];
    return std::nullopt;
}

// Prints the numbers the step holds now. For a step with ramps these are frame 0's, unless the
// step came from step_at_frame.
std::string command_text(const CommandStep &step) {
    std::string text = step.command->name;
    for (int32_t a : step.args) text += " " + std::to_string(a);
    return text;
}

namespace {

// Rounds towards minus infinity; `divisor` is positive.
int64_t floor_divide(int64_t dividend, int64_t divisor) {
    // C++ division rounds towards zero: -7 / 2 is -3 with a remainder of -1, which is lowered to
    // -4 here. An exact quotient is left alone.
    const int64_t quotient = dividend / divisor;
    return dividend % divisor != 0 && dividend < 0 ? quotient - 1 : quotient;
}

uint8_t &channel(Rgb &colour, int index) { return index == 0 ? colour.r : index == 1 ? colour.g : colour.b; }

void set_number(PaintStep &paint, int slot, int32_t value) {
    switch (slot) {
        case kPaintTarget: paint.target = value; return;
        case kPaintX: paint.x = value; return;
        case kPaintY: paint.y = value; return;
        case kPaintWidth: paint.pattern.width = value; return;
        case kPaintHeight: paint.pattern.height = value; return;
        case kPaintCell: paint.pattern.cell = value; return;
        // The slots left are colour channels: three in a row from kPaintFirstRed and three from
        // kPaintSecondRed, in the order red, green, blue that expect_colour hands out.
        default: break;
    }
    // Parsing kept colours to 0 to 255 in every frame.
    if (slot >= kPaintSecondRed) channel(paint.pattern.second, slot - kPaintSecondRed) = uint8_t(value);
    else channel(paint.pattern.first, slot - kPaintFirstRed) = uint8_t(value);
}

}  // namespace

bool Ramp::value_at(int32_t frame, int32_t frames, int64_t *value) const {
    if (kind == Kind::Step) {
        int64_t moved = 0, sum = 0;
        // The overflow is reported instead of wrapped, since the sum has to be exact before the
        // modulus is taken.
        if (__builtin_mul_overflow(step, int64_t(frame), &moved) || __builtin_add_overflow(from, moved, &sum))
            return false;
        // % takes the sign of the sum, so a negative rest is lifted by M. "-8+2%16" gives 8 at
        // frame 0, 14 at frame 3 (-2 + 16) and 0 at frame 4.
        const int64_t rest = sum % modulus;
        *value = rest < 0 ? rest + modulus : rest;
        return true;
    }
    // With a single frame there is no way to go, and `last` below would be a divisor of 0.
    if (frames <= 1) {
        *value = from;
        return true;
    }
    const int64_t last = int64_t(frames) - 1;
    // The way there and back runs at double speed to the middle. 0..100..0 over 5 frames has
    // `along` 0, 2, 4, 2, 0 and gives 0, 50, 100, 50, 0. Over 6 frames it gives 0, 40, 80, 80, 40,
    // 0, so an even count does not touch the far end.
    const int64_t along = kind == Kind::Line ? frame : 2 * std::min<int64_t>(frame, last - frame);
    int64_t span = 0, scaled = 0;
    // Multiplies before dividing, so that rounding happens once and the last frame of a line lands
    // exactly on `to`.
    if (__builtin_sub_overflow(to, from, &span) || __builtin_mul_overflow(span, along, &scaled)) return false;
    // Rounding down in both directions makes a falling ramp the mirror of the rising one: 0..10
    // over 4 frames gives 0, 3, 6, 10, and 10..0 gives 10, 6, 3, 0.
    return !__builtin_add_overflow(from, floor_divide(scaled, last), value);
}

// Writes the ramp in the forms parse_ramp reads, from the numbers and not from the original
// spelling, so "+4..9" comes back as "4..9".
std::string Ramp::text() const {
    switch (kind) {
        case Kind::Line: return std::to_string(from) + ".." + std::to_string(to);
        case Kind::ThereAndBack: return std::to_string(from) + ".." + std::to_string(to) + ".." + std::to_string(from);
        case Kind::Step: break;
    }
    return std::to_string(from) + "+" + std::to_string(step) + "%" + std::to_string(modulus);
}

Step step_at_frame(const Step &step, int32_t frame, int32_t frames) {
    Step at = step;
    // The frame is noted in the location only when there is more than one, as it would tell
    // nothing in a still scene.
    if (frames > 1) at.where.frame = frame;
    for (const RampedNumber &ramped : step.ramps) {
        int64_t value = 0;
        // Parsing checked the ramps for the scene's own frame count. Another frame or count could
        // leave the range, and the casts below need the value to be within it.
        if (!ramped.ramp.value_at(frame, frames, &value) || value < ramped.min || value > ramped.max)
            throw std::out_of_range("frame " + std::to_string(frame) + " lies outside the frames the scene checked");
        // The slot means an argument's index for a command and a kPaint number for a paint step.
        // Clear and text steps carry no ramps, so no other kind arrives here.
        if (auto *command = std::get_if<CommandStep>(&at.action)) command->args.at(size_t(ramped.slot)) = int32_t(value);
        else if (auto *paint = std::get_if<PaintStep>(&at.action)) set_number(*paint, ramped.slot, int32_t(value));
    }
    return at;
}

std::vector<Step> frame_steps(const Scene &scene, int32_t frame) {
    if (frame < 0 || frame >= scene.frames)
        throw std::out_of_range("frame " + std::to_string(frame) + ": the scene has " +
                                (scene.frames == 1 ? std::string("one frame, frame 0")
                                                   : std::to_string(scene.frames) + " frames, 0 to " +
                                                         std::to_string(scene.frames - 1)));
    std::vector<Step> steps;
    // The result has one step for each of the scene's, in the same order, so an index means the
    // same step in both.
    steps.reserve(scene.steps.size());
    for (const Step &step : scene.steps) steps.push_back(step_at_frame(step, frame, scene.frames));
    return steps;
}

Scene parse_scene_file(const std::string &path) {
    // A fresh Parser for each scene, as finish() empties it.
    Parser parser;
    parser.parse_file(path, 0, nullptr);
    return parser.finish(path);
}

Scene parse_scene_text(const std::string &text, const std::string &name, const std::string &folder,
                       const FileReader &reader) {
    Parser parser(reader);
    // `folder` is where relative paths in the text start from. The text itself is already in hand,
    // so the reader is asked just for the scenes it includes.
    parser.parse_text(text, name, folder, 0);
    return parser.finish(name);
}

}  // namespace preview
