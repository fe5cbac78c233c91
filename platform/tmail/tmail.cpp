/*
 * Builds a MIME text mail in memory and hands it to libcurl for delivery over SMTP. A job is
 * initialised first, then given at least one recipient, then sent; the later steps refuse a job
 * without a curl handle. Account data and recipients live in the job, while the CA file and time
 * limit are shared by all threads under a mutex and read at each send. Failures return -1 and
 * leave their reason in a text kept per thread.
 */
#include "tmail.h"

#include <array>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

thread_local std::string t_error;
std::mutex s_config_mutex;
std::string s_ca_file;
long s_timeout_s = 50;
std::once_flag s_global_init;

int fail(const std::string& why) {
    t_error = why;
    return -1;
}

bool has_header_breaker(const char* text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

// RFC 4648 base64, lines of 76 characters for a body (0: one line).
std::string base64(std::string_view in, size_t line = 0) {
    static constexpr char c_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < in.size(); i += 3) {
        // Three bytes make four digits, with missing bytes counted as zero and marked by "=". "Hi"
        // (0x48 0x69) gives n = 0x486900, so the digits are S, G, k and then "=": "SGk=".
        const unsigned b0 = static_cast<unsigned char>(in[i]);
        const unsigned b1 = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        const unsigned b2 = i + 2 < in.size() ? static_cast<unsigned char>(in[i + 2]) : 0;
        const unsigned n = (b0 << 16) | (b1 << 8) | b2;
        out += c_digits[(n >> 18) & 63];
        out += c_digits[(n >> 12) & 63];
        out += i + 1 < in.size() ? c_digits[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? c_digits[n & 63] : '=';
        column += 4;
        if (line != 0 && column >= line) {
            out += "\r\n";
            column = 0;
        }
    }
    // Closes a last line that is not full. A line that just reached the limit has already been
    // closed, so no blank line follows it.
    if (line != 0 && column != 0) {
        out += "\r\n";
    }
    return out;
}

// A header word as an RFC 2047 encoded word, so any UTF-8 text is safe in a header.
std::string encoded_word(std::string_view text) {
    return "=?UTF-8?B?" + base64(text) + "?=";
}

struct T_upload {
    std::string data;
    size_t sent = 0;
};

// libcurl calls this repeatedly for the next piece of the mail. sent remembers the position
// between calls, and the 0 returned once everything is copied tells libcurl that the upload is
// complete.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<T_upload*>(user);
    const size_t n = std::min(size * count, up->data.size() - up->sent);
    std::memcpy(buffer, up->data.data() + up->sent, n);
    up->sent += n;
    return n;
}

std::string date_header() {
    std::array<char, 64> text{};
    const time_t now = time(nullptr);
    struct tm tm_now {};
    localtime_r(&now, &tm_now);
    strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S %z", &tm_now);
    return text.data();
}

} // namespace

void tmail_set_ca_file(const char* path) {
    std::lock_guard lock(s_config_mutex);
    s_ca_file = path != nullptr ? path : "";
}

void tmail_set_timeout(long seconds) {
    std::lock_guard lock(s_config_mutex);
    // Zero would mean no time limit to libcurl, so anything below 1 becomes 1.
    s_timeout_s = seconds < 1 ? 1 : seconds;
}

const char* tmail_get_error() {
    return t_error.c_str();
}

// Pointers are nulled after release, so a second call does nothing. The record itself belongs to
// the caller.
void tmail_free(tmail_t* tmail) {
    if (tmail == nullptr) {
        return;
    }
    if (tmail->recipients != nullptr) {
        curl_slist_free_all(tmail->recipients);
        tmail->recipients = nullptr;
    }
    if (tmail->curl != nullptr) {
        curl_easy_cleanup(tmail->curl);
        tmail->curl = nullptr;
    }
}

int tmail_init(tmail_t* tmail, const char* server, const char* user, const char* password,
               const char* sender_address, const char* sender_name, int auth, int security, int) {
    // The global setup must come before the first handle and run once, even when several threads
    // prepare their first mail together.
    std::call_once(s_global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    t_error.clear();
    if (tmail == nullptr || server == nullptr || user == nullptr || password == nullptr ||
        sender_address == nullptr || sender_name == nullptr) {
        return fail("missing account data");
    }
    // A record can be reused: its old handle and list are released before the fields are reset.
    // This reads the record's pointers, so it must be a constructed tmail_t. Any failure from here
    // on leaves curl null.
    tmail_free(tmail);
    *tmail = tmail_t{};
    std::string host = server;
    while (!host.empty() && host.back() == ' ') {
        host.pop_back();
    }
    while (!host.empty() && host.front() == ' ') {
        host.erase(0, 1);
    }
    // These characters would change how the URL is split into user, host and path. Blanks around
    // the name were already trimmed, so only inner ones are refused.
    if (host.empty() || host.find_first_of(" /\\@\r\n") != std::string::npos) {
        return fail("invalid SMTP server \"" + host + "\"");
    }
    const bool has_port = host.find(':') != std::string::npos;
    switch (security) {
    case 0:
        tmail->url = "smtp://" + host + (has_port ? "" : ":25");
        break;
    case 1:
        tmail->url = "smtps://" + host + (has_port ? "" : ":465");
        break;
    case 2:
        tmail->url = "smtp://" + host + (has_port ? "" : ":587");
        break;
    default:
        return fail("unknown security setting");
    }
    // A line break would end the From header early, and blanks, quotes or angle brackets would
    // break the address form. The display name may be empty, the address may not.
    if (has_header_breaker(sender_address) || has_header_breaker(sender_name) ||
        std::strpbrk(sender_address, " <>\"") != nullptr || sender_address[0] == '\0') {
        return fail("invalid sender address");
    }
    tmail->security = security;
    tmail->login = auth == 1;
    tmail->user = user;
    tmail->password = password;
    tmail->sender_address = sender_address;
    tmail->sender_name = sender_name;
    tmail->curl = curl_easy_init();
    if (tmail->curl == nullptr) {
        return fail("no mail client");
    }
    return 0;
}

int tmail_add_recipient(tmail_t* tmail, const char* address) {
    if (tmail == nullptr || tmail->curl == nullptr) {
        return fail("mail job not prepared");
    }
    // The comma is refused because it separates the addresses in the To header.
    if (address == nullptr || address[0] == '\0' || std::strpbrk(address, " \t\r\n<>\",") != nullptr ||
        std::strchr(address, '@') == nullptr) {
        return fail(std::string("invalid recipient address \"") + (address != nullptr ? address : "") + "\"");
    }
    const std::string bracketed = std::string("<") + address + ">";
    // On failure the append returns null and leaves the old list intact, so the result goes into a
    // separate variable first; assigning it directly would lose the list.
    curl_slist* grown = curl_slist_append(tmail->recipients, bracketed.c_str());
    if (grown == nullptr) {
        return fail("out of memory");
    }
    tmail->recipients = grown;
    tmail->to += (tmail->to.empty() ? "" : ", ") + std::string(address);
    return 0;
}

int tmail_sendmail(tmail_t* tmail, const char* subject, const char* msg, size_t length) {
    t_error.clear();
    if (tmail == nullptr || tmail->curl == nullptr) {
        return fail("mail job not prepared");
    }
    if (tmail->recipients == nullptr) {
        return fail("no recipient");
    }
    std::string ca;
    long timeout_s = 0;
    {
        // The settings are copied so that the lock is not held during the network transfer, which
        // may take the whole time limit.
        std::lock_guard lock(s_config_mutex);
        ca = s_ca_file;
        timeout_s = s_timeout_s;
    }
    T_upload up;
    // The blank line after the last header starts the body. Base64 keeps the body in short ASCII
    // lines whatever msg contains; a null msg gives an empty body and its length is ignored.
    up.data = "Date: " + date_header() + "\r\n" + "From: " + encoded_word(tmail->sender_name) + " <" +
              tmail->sender_address + ">\r\n" + "To: " + tmail->to + "\r\n" +
              "Subject: " + encoded_word(subject != nullptr ? subject : "") + "\r\n" +
              "MIME-Version: 1.0\r\n" + "Content-Type: text/plain; charset=UTF-8\r\n" +
              "Content-Transfer-Encoding: base64\r\n\r\n" +
              base64(std::string_view(msg != nullptr ? msg : "", msg != nullptr ? length : 0), 76);

    std::array<char, CURL_ERROR_SIZE> error{};
    CURL* c = tmail->curl;
    const std::string from = "<" + tmail->sender_address + ">";
    curl_easy_setopt(c, CURLOPT_URL, tmail->url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, tmail->recipients);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_upload);
    // The handle stores only the addresses of up and error, so both must live until the transfer
    // returns.
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Connecting gets at most 20 seconds of the total: a limit of 50 gives 20 and 50, a limit of 5
    // gives 5 and 5.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(timeout_s, 20L));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout_s);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    }
    if (tmail->security == 2) {
        // The connection starts in plain text, and this setting makes the send fail if the server
        // does not switch to TLS, before login or mail are transmitted.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (tmail->login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, tmail->user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, tmail->password.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    long response = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    // The password must not stay in the handle longer than the send.
    curl_easy_setopt(c, CURLOPT_PASSWORD, "");
    if (rc != CURLE_OK) {
        // The error buffer holds the more detailed text but may be empty, in which case the
        // general text for the code is used. A response of 0 means no server reply was received.
        std::string why = error[0] != '\0' ? error.data() : curl_easy_strerror(rc);
        if (response != 0) {
            why += " (server reply " + std::to_string(response) + ")";
        }
        return fail(why);
    }
    return 0;
}
