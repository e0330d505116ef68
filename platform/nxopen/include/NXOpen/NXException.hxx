// Every NX failure arrives as this exception; it is also a standard exception.
#pragma once

#include <exception>
#include <string>

namespace NXOpen {

class NXException : public std::exception {
public:
    // The exception NX raises for an error code, with NX's text for it.
    static NXException Create(int errorCode);
    static NXException Create(const char* message);

    NXException(int errorCode, std::string message);

    const char* Message() const { return message_.c_str(); }
    int ErrorCode() const { return errorCode_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int errorCode_;
    std::string message_;
};

}  // namespace NXOpen
