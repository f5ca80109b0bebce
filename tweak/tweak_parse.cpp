// Definition strings, key names, shortcut dispatch, value stepping and text
// conversion of the panel layer. No ImGui, no window: pure functions.
#include "tweak/tweak_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tweak {

namespace {

// Turns the panel's text inputs into plain values without touching ImGui. A backtracking Reader
// walks a definition string and builds the list of Definition records, and parse_definitions and
// parse_attributes wrap it and copy the result out only on success. Key names become KeySpec
// values, which find_shortcut compares with an SDL key code and modifier set across the entries in
// adding order. step_int and step_float move a value by one step and clamp it to its limits.
// cp1252_to_utf8 turns Windows-1252 text into UTF-8 for drawing, unless the text already reads as
// UTF-8.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Backtracking reader of definition strings. A quoted value may end at any quote
// of its kind that is followed by a blank or the end of the text; the first end
// that lets the rest of the text parse is taken.
class Reader {
  public:
    Reader(const std::string &s, bool attributes_only) : s_(s), only_attrs_(attributes_only) {}

    bool run() {
        if (only_attrs_) defs_.push_back(Definition());
        return seq(0);
    }
    std::vector<Definition> &defs() { return defs_; }

  private:
    const std::string &s_;
    bool only_attrs_;
    std::vector<Definition> defs_;
    // Each call of seq spends one unit. Once the budget is below zero every branch fails, so an
    // input that would backtrack too long is refused as a whole rather than parsed slowly.
    long budget_ = 200000;  // bounds the backtracking on pathological input

    size_t skip(size_t i) const {
        while (i < s_.size() && is_blank(s_[i])) ++i;
        return i;
    }
    // A quote closes a value only when a blank or the end of the text follows it, so the quote
    // inside it's stays part of the value.
    bool end_of_quote(size_t k) const { return k + 1 >= s_.size() || is_blank(s_[k + 1]); }

    bool seq(size_t i) {
        if (--budget_ < 0) return false;
        i = skip(i);
        const bool have_target = !defs_.empty();
        // At the end of the text: an attribute list is always complete, an empty definition string
        // parses to no definitions, and otherwise the last target must have at least one
        // attribute.
        if (i >= s_.size()) return only_attrs_ || !have_target || !defs_.back().attributes.empty();

        // An attribute: name, blanks, '=', blanks, value.
        if (have_target && is_name_char(s_[i])) {
            size_t j = i;
            while (j < s_.size() && is_name_char(s_[j])) ++j;
            size_t k = skip(j);
            // Only a word followed by '=' is an attribute; any other word falls through and is
            // tried as the next target.
            if (k < s_.size() && s_[k] == '=') return attribute(s_.substr(i, j - i), skip(k + 1));
        }
        if (only_attrs_) return false;
        // A target still without attributes cannot be followed by another target, so "bar1 bar2
        // x=1" fails.
        if (have_target && defs_.back().attributes.empty()) return false;
        return target(i);
    }

    bool attribute(const std::string &name, size_t j) {
        // By index: the recursion below may grow defs_ and move its elements.
        const size_t d = defs_.size() - 1;
        // An '=' at the very end of the text has no value and fails.
        if (j >= s_.size()) return false;
        if (is_quote(s_[j])) {
            const char q = s_[j];
            for (size_t k = j + 1; k < s_.size(); ++k) {
                // Closing quotes are tried from left to right. For label='a b' c=1 the first
                // candidate, after a, leaves "b' c=1" as the rest; in definitions mode that parses
                // as a new target b' with attribute c=1, so the first candidate is kept. For
                // label='a' b', the rest b' would be a target with no attributes, so the end of
                // the text is taken instead and the value is a' b.
                if (s_[k] != q || !end_of_quote(k)) continue;
                defs_[d].attributes.push_back({name, s_.substr(j + 1, k - j - 1)});
                if (seq(k + 1)) return true;
                defs_[d].attributes.pop_back();
                // Once the budget is spent, later quotes are not tried, so the failure reaches the
                // top.
                if (budget_ < 0) return false;
            }
            return false;
        }
        size_t k = j;
        while (k < s_.size() && !is_blank(s_[k])) ++k;
        defs_[d].attributes.push_back({name, s_.substr(j, k - j)});
        if (seq(k)) return true;
        defs_[d].attributes.pop_back();
        return false;
    }

    // A name of a target: quoted (up to the next quote of its kind) or bare (up to
    // a blank, '/' or '=').
    bool target_name(size_t &i, std::string &out) const {
        if (i >= s_.size()) return false;
        if (is_quote(s_[i])) {
            // A quoted target name has no end-of-quote rule: it ends at the very next quote of its
            // kind, whatever follows it.
            size_t k = s_.find(s_[i], i + 1);
            if (k == std::string::npos) return false;
            out = s_.substr(i + 1, k - i - 1);
            i = k + 1;
            return true;
        }
        size_t k = i;
        while (k < s_.size() && !is_blank(s_[k]) && s_[k] != '/' && s_[k] != '=') ++k;
        if (k == i) return false;
        out = s_.substr(i, k - i);
        i = k;
        return true;
    }

    bool target(size_t i) {
        Definition d;
        if (!target_name(i, d.bar)) return false;
        if (i < s_.size() && s_[i] == '/') {
            ++i;
            if (!target_name(i, d.entry) || d.entry.empty()) return false;
        }
        // The name must be followed by a blank or the end, so bar=1, where the bare name stops at
        // '=', fails here.
        if (i < s_.size() && !is_blank(s_[i])) return false;
        defs_.push_back(d);
        if (seq(i)) return true;
        // Popping on failure leaves defs_ as the caller had it, so an outer branch can try another
        // reading.
        defs_.pop_back();
        return false;
    }
};

}  // namespace

bool parse_definitions(const std::string &text, std::vector<Definition> &out) {
    out.clear();
    Reader r(text, false);
    if (!r.run()) return false;
    out = std::move(r.defs());
    return true;
}

bool parse_attributes(const std::string &text, std::vector<Attribute> &out) {
    out.clear();
    Reader r(text, true);
    if (!r.run()) return false;
    // The list always has a front element: run pushed one Definition before parsing in
    // attributes-only mode.
    out = std::move(r.defs().front().attributes);
    return true;
}

bool same_name(const std::string &a, const char *b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded. Other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool parse_bool(const std::string &value, bool &out) {
    // "1" and "0" must match exactly, so " 1" or "01" is refused.
    if (same_name(value, "true") || value == "1") {
        out = true;
        return true;
    }
    if (same_name(value, "false") || value == "0") {
        out = false;
        return true;
    }
    return false;
}

bool parse_number(const std::string &value, double &out) {
    const char *p = value.c_str();
    while (is_blank(*p)) ++p;
    if (!*p) return false;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(p, &end);
    // strtod also accepts forms such as "inf" and "nan"; isfinite refuses them, and a value out of
    // range sets ERANGE.
    if (end == p || errno == ERANGE || !std::isfinite(v)) return false;
    while (is_blank(*end)) ++end;
    if (*end) return false;
    out = v;
    return true;
}

bool parse_ints(const std::string &value, int count, int *out) {
    const char *p = value.c_str();
    for (int i = 0; i < count; ++i) {
        while (is_blank(*p)) ++p;
        char *end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        // long may be wider than int, so the range is checked explicitly as well as through
        // ERANGE.
        if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
        out[i] = static_cast<int>(v);
        p = end;
    }
    while (is_blank(*p)) ++p;
    return *p == 0;
}

// ---- Keys -------------------------------------------------------------------

bool parse_key(const std::string &name, KeySpec &out) {
    KeySpec k;
    if (name.empty()) {
        out = k;
        return true;
    }
    // Split at '+', but a '+' that is the last character is the key itself.
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < name.size(); ++i) {
        // A '+' that arrives while cur is empty starts the key, so "CTRL++" splits into CTRL and
        // +, and "+" alone is the plus key.
        if (name[i] == '+' && !cur.empty()) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += name[i];
        }
    }
    // A name ending in a modifier and '+', such as "CTRL+", has no key and fails.
    if (cur.empty()) return false;
    parts.push_back(cur);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (same_name(parts[i], "SHIFT"))
            k.mods |= MOD_SHIFT;
        else if (same_name(parts[i], "CTRL"))
            k.mods |= MOD_CTRL;
        else if (same_name(parts[i], "ALT"))
            k.mods |= MOD_ALT;
        else
            return false;
    }
    const std::string &key = parts.back();
    // clang-format off
    static const struct { const char *name; int32_t sym; } named[] = {
        {"LEFT", SDLK_LEFT}, {"RIGHT", SDLK_RIGHT}, {"UP", SDLK_UP},
        {"DOWN", SDLK_DOWN}, {"ESC", SDLK_ESCAPE}, {"RETURN", SDLK_RETURN},
    };
    // clang-format on
    if (key.size() == 1) {
        unsigned char c = static_cast<unsigned char>(key[0]);
        // Space, control bytes, DEL and bytes above 127 cannot be single-character keys.
        if (c <= ' ' || c >= 127) return false;
        if (c >= 'A' && c <= 'Z') {
            k.mods |= MOD_SHIFT;
            // "A" and "SHIFT+a" give the same spec: SHIFT with sym 'a', which is the SDL key code
            // of the letter key.
            c = static_cast<unsigned char>(c - 'A' + 'a');
        }
        k.sym = c;
    } else {
        for (const auto &n : named)
            if (same_name(key, n.name)) k.sym = n.sym;
        if (k.sym == 0) return false;
    }
    out = k;
    return true;
}

int key_event_mods(uint16_t sdl_mod) {
    int m = 0;
    if (sdl_mod & KMOD_SHIFT) m |= MOD_SHIFT;
    if (sdl_mod & KMOD_CTRL) m |= MOD_CTRL;
    if (sdl_mod & KMOD_ALT) m |= MOD_ALT;
    return m;
}

ShortcutMatch find_shortcut(const std::vector<ShortcutEntry> &entries, int32_t sym, int mods) {
    ShortcutMatch m;
    // A zero sym never matches, so an entry with no key set cannot be hit by it.
    if (sym == 0) return m;
    auto hits = [&](const KeySpec &k) { return k.sym == sym && k.mods == mods; };
    for (size_t i = 0; i < entries.size(); ++i) {
        const ShortcutEntry &e = entries[i];
        if (e.cls == CLASS_INERT || !e.visible) continue;
        ShortcutAction incr, decr;
        switch (e.cls) {
            case CLASS_NUMBER:
                incr = ACT_INCREMENT;
                decr = ACT_DECREMENT;
                break;
            case CLASS_BOOL: incr = decr = ACT_TOGGLE; break;
            default: incr = decr = ACT_CALL; break;
        }
        ShortcutAction a = ACT_NONE;
        // key and keyincr are checked before keydecr, so a key set both as an entry's key and as
        // its keydecr increments.
        if (hits(e.key) || hits(e.keyincr))
            a = incr;
        else if (hits(e.keydecr))
            a = decr;
        if (a != ACT_NONE) {
            m.index = static_cast<int>(i);
            m.action = a;
            return m;
        }
    }
    return m;
}

// ---- Values -----------------------------------------------------------------

int32_t step_int(int32_t v, double step, int dir, const Limits &lim) {
    double lo = lim.has_min ? lim.min : double(INT32_MIN);
    double hi = lim.has_max ? lim.max : double(INT32_MAX);
    // Limits outside the int32 range are clamped to it, so the final cast cannot overflow.
    lo = std::max(lo, double(INT32_MIN));
    hi = std::min(hi, double(INT32_MAX));
    // The step is rounded half away from zero: 2.5 steps by 3, and a step of 0.4 does not move the
    // value.
    double s = std::isfinite(step) ? std::round(step) : 0.0;
    double r = double(v) + dir * s;  // exact: |v| < 2^31 and s is an integer in double
    if (r > hi) r = hi;
    if (r < lo) r = lo;
    // When min is above max the lower limit wins: with min 10 and max 5 the result is 10.
    if (lo > hi) r = lo;
    // A fractional limit is floored, so max 7.5 gives 7.
    return static_cast<int32_t>(std::floor(r));
}

float step_float(float v, double step, int dir, const Limits &lim) {
    double lo = lim.has_min ? lim.min : -double(FLT_MAX);
    double hi = lim.has_max ? lim.max : double(FLT_MAX);
    // A NaN value restarts from min, or from 0 when there is none. For example, NaN with min 2 and
    // a step of 1 gives 3.
    double base = std::isnan(v) ? (lim.has_min ? lo : 0.0) : double(v);
    double r = base + dir * (std::isfinite(step) ? step : 0.0);
    if (r > hi) r = hi;
    // With min above max this check runs last, so here too the lower limit wins.
    if (r < lo) r = lo;
    return static_cast<float>(r);
}

// ---- Text -------------------------------------------------------------------

namespace {

// At most three bytes are written. Callers pass only bytes below 0x100 or table values below
// 0x10000.
void put_utf8(std::string &out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Valid UTF-8 with at least one multi-byte sequence.
bool is_utf8_text(const unsigned char *s, size_t n) {
    bool multi = false;
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        // A multi-byte sequence cut off by the end of the text makes the whole text non-UTF-8.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong three- and four-byte forms, code points beyond 0x10FFFF and surrogate halves
        // are refused. Overlong two-byte forms were already excluded by the 0xC2 lower bound on
        // the lead byte.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        multi = true;
        i += len;
    }
    // Pure ASCII returns false and goes through the conversion loop, which copies it unchanged.
    return multi;
}

}  // namespace

std::string cp1252_to_utf8(const char *s, size_t n) {
    std::string out;
    if (!s) return out;
    size_t len = 0;
    while (len < n && s[len]) ++len;
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    if (is_utf8_text(u, len)) return std::string(s, len);
    // 0x80..0x9F of Windows-1252; 0 marks the five undefined bytes.
    // clang-format off
    static const unsigned short high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    // clang-format on
    out.reserve(len + len / 4);
    for (size_t i = 0; i < len; ++i) {
        unsigned c = u[i];
        // Bytes from 0xA0 to 0xFF keep their value as the code point. In 0x80 to 0x9F a zero table
        // slot, for example 0x81, becomes '?'.
        if (c >= 0x80 && c < 0xA0) c = high[c - 0x80] ? high[c - 0x80] : unsigned('?');
        put_utf8(out, c);
    }
    return out;
}

}  // namespace tweak
