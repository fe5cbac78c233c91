// The board's mail library, as the controller calls it: one job record per mail, prepared with
// the account, given its recipients and sent. This machine's version speaks SMTP through
// libcurl: plain, implicit TLS or STARTTLS, login by user and password, a time limit, and the
// server's certificate checked against the CA store (tmail_set_ca_file).
#pragma once

#include <cstddef>
#include <string>

#include <curl/curl.h>

typedef struct tmail_t {
    CURL* curl = nullptr;
    struct curl_slist* recipients = nullptr;
    std::string url;
    std::string user;
    std::string password;
    std::string sender_address;
    std::string sender_name;
    std::string to; // the To header: the recipients, comma-separated
    bool login = false;
    int security = 0;
} tmail_t;

// Prepares the job. server is "host" or "host:port" (defaults: 25 without TLS, 465 for implicit
// TLS, 587 for STARTTLS); auth 1 logs in with user and password; security 0 none, 1 implicit
// TLS, 2 STARTTLS (anything else is refused, never sent in the clear); log_level is accepted for
// the board library's sake (this version logs nothing: the password would be in its dialogue).
// 0 on success, else -1 with the reason in tmail_get_error. Any thread.
int tmail_init(tmail_t* tmail, const char* server, const char* user, const char* password,
               const char* sender_address, const char* sender_name, int auth, int security, int log_level);
// Adds one recipient; an address with a blank, a line break or angle brackets is refused. 0 or -1.
int tmail_add_recipient(tmail_t* tmail, const char* address);
// Connects, logs in and sends subject and msg (length bytes of UTF-8) to every recipient; frees
// the job's connection afterwards. 0 or -1.
int tmail_sendmail(tmail_t* tmail, const char* subject, const char* msg, size_t length);
// The calling thread's last error text ("" after a success).
const char* tmail_get_error();
// Frees what tmail_init took (also after a failed init or send).
void tmail_free(tmail_t* tmail);

// The CA store that server certificates are checked against (empty: the system's). Call before
// any send, at start.
void tmail_set_ca_file(const char* path);
// The time limit of one send in seconds (connection and transfer; at least 1).
void tmail_set_timeout(long seconds);
