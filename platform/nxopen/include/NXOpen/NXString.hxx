// NX's text type. The text is held as UTF-8; the locale form is the same
// bytes (the sessions this replacement runs in use UTF-8 locales).
#pragma once

#include <iosfwd>
#include <string>

namespace NXOpen {

class NXString {
public:
    enum TextMode { TextModeLocale = 0, TextModeUTF8 = 1 };

    NXString() = default;
    NXString(const char* text);  // locale text; null is the empty text
    NXString(const std::string& text);
    NXString(const char* text, TextMode mode);
    NXString(const std::string& text, TextMode mode);

    const char* GetUTF8Text() const { return text_.c_str(); }
    const char* GetLocaleText() const { return text_.c_str(); }
    const char* GetText() const { return text_.c_str(); }

    bool operator==(const NXString& other) const { return text_ == other.text_; }
    bool operator!=(const NXString& other) const { return text_ != other.text_; }

private:
    std::string text_;
};

std::ostream& operator<<(std::ostream& out, const NXString& text);

}  // namespace NXOpen
