// A strict JSON reader for tests that receive JSON text: it takes exactly
// what the grammar allows (no trailing commas, no leading zeros, no raw
// control characters, well-formed escapes and UTF-8, one value and nothing
// after it) and refuses an object that names a key twice, so that a fault in
// a writer's escaping or punctuation is seen, not read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testjson {

// Holds a value of any kind; kind tells which of the other fields counts, and the rest keep their
// defaults. After a failed parse it may be half filled, so the parse result has to be checked
// first.
struct Value {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // The member `key`, or a null value when there is none (or this is no object).
    const Value &operator[](const std::string &key) const {
        // Static, so the returned reference outlives the call and lookups chain: v["a"]["b"] is
        // null when "a" is missing. A missing member and one written as null look alike here;
        // members tells them apart.
        static const Value none;
        const auto found = members.find(key);
        return found == members.end() ? none : found->second;
    }
    const Value &operator[](size_t index) const {
        static const Value none;
        return index < items.size() ? items[index] : none;
    }
    bool is(Kind k) const { return kind == k; }
    // The numbers of an array of numbers, as integers.
    std::vector<int64_t> integers() const {
        std::vector<int64_t> out;
        // Truncates toward zero, 2.9 to 2, and gives 0 for an item that is no number. Numbers pass
        // through double, so integers beyond 2^53 may not come back exactly.
        for (const Value &item : items) out.push_back(int64_t(item.number));
        return out;
    }
};

// Recursive descent over the text: at_ is the next unread byte, each method moves it past what it
// took, and a false result is passed straight up. at_ and error_ are never reset, so one Reader
// serves one read.
class Reader {
public:
    explicit Reader(const std::string &text) : text_(text) {}

    // False with *error saying where, for anything that is not one JSON value.
    bool read(Value *out, std::string *error) {
        bool ok = value(out, 0);
        space();
        if (ok && at_ != text_.size()) ok = fail("text after the value");
        if (!ok) *error = error_ + " at byte " + std::to_string(at_) + " of " + text_;
        return ok;
    }

private:
    bool fail(const std::string &why) {
        // Keeps the first reason and returns false, so that a caller can write return fail(...).
        if (error_.empty()) error_ = why;
        return false;
    }
    void space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool literal(const char *word) {
        const std::string w(word);
        // Matches a prefix: of 'truex' it takes 'true', and the caller then trips over the 'x'.
        if (text_.compare(at_, w.size(), w) != 0) return fail("an invalid literal");
        at_ += w.size();
        return true;
    }
    bool value(Value *out, int depth) {
        // The outermost value is at depth 0 and each array or object adds 1, which bounds the
        // recursion, and with it the stack, on deeply nested input.
        if (depth > 64) return fail("nested too deep");
        space();
        if (at_ >= text_.size()) return fail("the end of the text where a value belongs");
        const char c = text_[at_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out->kind = Value::Kind::String;
            return string(&out->text);
        }
        if (c == 't' || c == 'f') {
            out->kind = Value::Kind::Boolean;
            out->boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        // kind is Null from the start, so nothing has to be set.
        if (c == 'n') return literal("null");
        // Anything else is tried as a number, so a stray character ends in number()'s 'no value'.
        return number(out);
    }
    // Past an opening bracket: true when `close` follows at once.
    bool empty(char close) {
        ++at_;
        space();
        if (at_ >= text_.size() || text_[at_] != close) return false;
        ++at_;
        return true;
    }
    // After an item of an object or array: ',' sets *more, `close` ends it.
    bool after_item(char close, bool *more) {
        space();
        if (at_ >= text_.size()) return fail(std::string("no closing '") + close + "'");
        // After a ',' the caller's loop demands another item, which is how '[1,]' is refused:
        // value() meets the ']' and finds no number.
        const char c = text_[at_++];
        *more = c == ',';
        return c == close || *more || fail(std::string("items without a ',' between them before '") + close + "'");
    }
    bool object(Value *out, int depth) {
        out->kind = Value::Kind::Object;
        if (empty('}')) return true;
        for (bool more = true; more;) {
            space();
            std::string key;
            // string() skips its first byte unseen, so the quote has to be checked here.
            if (at_ >= text_.size() || text_[at_] != '"') return fail("a member without a quoted name");
            if (!string(&key)) return false;
            space();
            if (at_ >= text_.size() || text_[at_++] != ':') return fail("a member name without ':'");
            Value member;
            if (!value(&member, depth + 1)) return false;
            if (!out->members.emplace(key, std::move(member)).second) return fail("the key '" + key + "' twice");
            if (!after_item('}', &more)) return false;
        }
        return true;
    }
    bool array(Value *out, int depth) {
        out->kind = Value::Kind::Array;
        if (empty(']')) return true;
        for (bool more = true; more;) {
            // A new Value for each item, because string() appends to the text it is given.
            Value item;
            if (!value(&item, depth + 1)) return false;
            out->items.push_back(std::move(item));
            if (!after_item(']', &more)) return false;
        }
        return true;
    }
    bool digits() {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }
    bool number(Value *out) {
        out->kind = Value::Kind::Number;
        const size_t start = at_;
        if (text_[at_] == '-') ++at_;
        // A leading 0 stands alone: of '01' the 0 is taken and the 1 is left for the caller to
        // refuse.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return fail("no value");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) return fail("a number without digits after '.'");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return fail("a number without its exponent's digits");
        }
        out->number = std::stod(text_.substr(start, at_ - start));
        return true;
    }
    static void utf8(uint32_t cp, std::string *out) {
        // Example: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        if (cp < 0x80) {
            *out += char(cp);
        } else if (cp < 0x800) {
            *out += char(0xC0 | cp >> 6), *out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += char(0xE0 | cp >> 12), *out += char(0x80 | (cp >> 6 & 0x3F)), *out += char(0x80 | (cp & 0x3F));
        } else {
            *out += char(0xF0 | cp >> 18), *out += char(0x80 | (cp >> 12 & 0x3F));
            *out += char(0x80 | (cp >> 6 & 0x3F)), *out += char(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(uint32_t *value) {
        if (text_.size() - at_ < 4) return fail("a \\u escape cut short");
        *value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return fail("a \\u escape with a non-hex digit");
            *value = *value << 4 | uint32_t(d);
        }
        return true;
    }
    // One UTF-8 sequence copied as it is: no overlong forms, surrogates or
    // code points past U+10FFFF.
    bool raw_utf8(std::string *out) {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        // The lead byte's high bits give the length; 0 stands for a continuation byte or for 0xF8
        // and above.
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || text_.size() - at_ < length) return fail("bytes that are not UTF-8");
        // The mask keeps the lead's payload bits: 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
        uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text_[at_ + i]);
            if ((next & 0xC0) != 0x80) return fail("bytes that are not UTF-8");
            cp = cp << 6 | (next & 0x3F);
        }
        static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The smallest code point for the length catches overlong forms: C0 80 decodes to 0, below
        // the 0x80 that two bytes must reach.
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail("bytes that are not UTF-8");
        out->append(text_, at_, length);
        at_ += length;
        return true;
    }
    bool string(std::string *out) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) return fail("a string without its closing quote");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return fail("a raw control character in a string");
            if (c != '\\') {
                if (!raw_utf8(out)) return false;
                continue;
            }
            if (++at_ >= text_.size()) return fail("an escape cut short");
            const char e = text_[at_++];
            // Position i of the first string is the escape letter, position i of the second the
            // byte it stands for.
            const char *const kSimple = "\"\\/bfnrt";
            const char *const kMeaning = "\"\\/\b\f\n\r\t";
            bool simple = false;
            for (int i = 0; kSimple[i] != 0; ++i)
                if (e == kSimple[i]) *out += kMeaning[i], simple = true;
            if (simple) continue;
            if (e != 'u') return fail(std::string("the invalid escape \\") + e);
            uint32_t cp = 0;
            if (!hex4(&cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("a low surrogate alone");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                uint32_t low = 0;
                if (text_.compare(at_, 2, "\\u") != 0) return fail("a high surrogate alone");
                at_ += 2;
                if (!hex4(&low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate alone");
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            utf8(cp, out);
        }
    }

    // Not a copy: the text has to outlive the Reader.
    const std::string &text_;
    size_t at_ = 0;
    std::string error_;
};

// Parses `text` whole; false with *error for anything that is not JSON.
inline bool parse(const std::string &text, Value *out, std::string *error) {
    *out = Value();
    return Reader(text).read(out, error);
}

}  // namespace testjson
