#include "charset.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdint>

namespace dos::posix {

namespace {

const iconv_t no_descriptor = reinterpret_cast<iconv_t>(-1);

// One direction of the C library's conversion, opened when first needed:
// most runs meet no text beyond ASCII and need none.
class Converter {
public:
    Converter(const char* to, const char* from) : to_(to), from_(from) {}

    void close() {
        if (descriptor_ != no_descriptor) ::iconv_close(descriptor_);
        descriptor_ = no_descriptor;
        tried_ = false;
    }

    // Appends the converted form of the bytes to `out` as far as they
    // convert; gives the number of bytes taken: all of them, or those before
    // the first character that does not convert or that the bytes end inside.
    // Without the C library's code page 932 nothing converts.
    size_t convert(const char* bytes, size_t count, std::string& out) {
        if (!ready()) return 0;
        ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        char* from = const_cast<char*>(bytes);
        size_t left = count;
        char piece[1024];
        while (left > 0) {
            char* to = piece;
            size_t room = sizeof piece;
            const size_t r = ::iconv(descriptor_, &from, &left, &to, &room);
            const int error = errno;
            out.append(piece, static_cast<size_t>(to - piece));
            if (r == static_cast<size_t>(-1) && error != E2BIG) break;
        }
        return count - left;
    }

    // The whole text converted, or false when any of it does not convert.
    bool convert_all(std::string_view text, std::string& out) {
        out.clear();
        return convert(text.data(), text.size(), out) == text.size();
    }

private:
    bool ready() {
        if (!tried_) {
            tried_ = true;
            descriptor_ = ::iconv_open(to_, from_);
        }
        return descriptor_ != no_descriptor;
    }

    const char* to_;
    const char* from_;
    iconv_t descriptor_ = no_descriptor;
    bool tried_ = false;
};

bool utf8_system = false;
Converter utf8_to_cp932{"CP932", "UTF-8"};
Converter cp932_to_utf8{"UTF-8", "CP932"};

bool is_utf8_codeset(const char* codeset) {
    return codeset != nullptr && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
}

bool beyond_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<uint8_t>(c) >= 0x80) return true;
    }
    return false;
}

// The text in the other set, where it converts there and back to itself.
std::string crossed(std::string_view text, Converter& there, Converter& back) {
    if (!utf8_system || !beyond_ascii(text)) return std::string(text);
    std::string converted, again;
    if (there.convert_all(text, converted) && back.convert_all(converted, again) && again == text) return converted;
    return std::string(text);
}

}  // namespace

void read_system_charset() {
    utf8_system = false;
    utf8_to_cp932.close();
    cp932_to_utf8.close();
    // The C library is asked once and then put back as it was, so that
    // nothing else it does for the host depends on the locale.
    const std::string before = ::setlocale(LC_CTYPE, nullptr);
    if (::setlocale(LC_CTYPE, "") == nullptr) return;  // no such locale on this system: the C one holds
    const bool utf8 = is_utf8_codeset(::nl_langinfo(CODESET));
    ::setlocale(LC_CTYPE, before.c_str());
    utf8_system = utf8;
}

bool system_speaks_utf8() { return utf8_system; }

std::string cp932_from_host(std::string_view host_text) { return crossed(host_text, utf8_to_cp932, cp932_to_utf8); }

std::string host_from_cp932(std::string_view cp932) { return crossed(cp932, cp932_to_utf8, utf8_to_cp932); }

size_t utf8_from_cp932(const uint8_t* bytes, size_t count, std::string& out) {
    if (!utf8_system) return 0;
    return cp932_to_utf8.convert(reinterpret_cast<const char*>(bytes), count, out);
}

}  // namespace dos::posix
