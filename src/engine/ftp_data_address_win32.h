#pragma once
// The internet library makes an FTP data connection to whatever address the
// server's passive answer names, so a server could point the program at
// another host. Its connections are caught at its own call of connect (its
// import of the socket library's entry): while a data connection is being
// made for a connection, it goes to the address of that connection's control
// connection, on the port the answer named, as curl does by default.
#include <winsock2.h>

namespace tavrix::ftp_data {

// Puts the catch in place once; false when the library's call could not be
// found (its connections then go where it sends them).
bool Install();

// The address this thread's connections go to while it lives: what
// InternetConnect reaches is the control connection.
class ControlCapture {
public:
    ControlCapture();
    ~ControlCapture();
    ControlCapture(const ControlCapture&) = delete;
    ControlCapture& operator=(const ControlCapture&) = delete;
    bool seen = false;
    sockaddr_storage address{};
};

// While it lives, every connection this thread makes goes to `control`'s
// address (its own port kept).
class DataGuard {
public:
    explicit DataGuard(const sockaddr_storage& control);
    ~DataGuard();
    DataGuard(const DataGuard&) = delete;
    DataGuard& operator=(const DataGuard&) = delete;
    const sockaddr_storage& control;
};

}  // namespace tavrix::ftp_data
