// The upload parser: what a browser or curl sends is stored byte for byte, whatever the data
// holds, and a body that is cut or malformed is never taken as complete.
#include <gtest/gtest.h>

#include <string>

#include "wui_multipart.h"

namespace {

// Keeps only the last file part, because file_begin clears data before the next part fills it.
// Both callbacks return true, so a feed that fails has its cause in the parser and not here.
struct T_collect : T_wui_multipart::T_sink {
    std::string name, data;
    int parts = 0;
    bool file_begin(std::string_view n) override {
        name = n, data.clear(), parts++;
        return true;
    }
    bool file_data(const char* p, size_t n) override {
        // Appending by length keeps zero bytes, which the binary row relies on.
        data.append(p, n);
        return true;
    }
};

// Builds a body with one file part. The CR LF after data belongs to the closing delimiter, so data
// that ends in CR LF itself is followed by a second pair that must not be stored.
std::string body(const std::string& boundary, const std::string& data) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bk5\"\r\n" +
           "Content-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
}

TEST(Multipart, StoresExactlyWhatWasSent) {
    const struct {
        const char* label;
        std::string boundary, data;
    } rows[] = {
        {"curl", "------------------------d74496d66958873e", "plain data"},
        {"chromium", "----WebKitFormBoundary7MA4YWxkTrZu0gW", "abc"},
        {"runs of CR LF and dashes", "----WebKitFormBoundaryX", std::string(40, '-') + "\r\n\r\n--" + "\r\n"},
        {"ends in CR LF", "XyZ", "line\r\n"},
        {"holds a boundary prefix", "XyZ", "\r\n--XyQ\r\n--Xy"},
        {"empty", "XyZ", ""},
        {"binary", "XyZ", std::string("\0\r\n-\xff", 5)},
    };
    for (const auto& r : rows) {
        const std::string b = body(r.boundary, r.data);
        // One byte at a time splits each delimiter and header across feeds, seven bytes shifts the
        // cuts through them, and the last size hands over the whole body at once.
        for (size_t piece : {size_t{1}, size_t{7}, b.size()}) {
            T_collect sink;
            T_wui_multipart parser(r.boundary, &sink);
            bool ok = true;
            for (size_t i = 0; i < b.size() && ok; i += piece)
                ok = parser.feed(b.data() + i, std::min(piece, b.size() - i));
            EXPECT_TRUE(ok && parser.complete()) << r.label;
            EXPECT_EQ(sink.data, r.data) << r.label << " piece " << piece;
            EXPECT_EQ(sink.name, "a.bk5") << r.label;
        }
    }
}

TEST(Multipart, CutOrMalformedBodiesAreNotComplete) {
    // The closing "\r\n--XyZ--\r\n" has 11 bytes, so cutting 8 leaves "\r\n-", a delimiter that
    // has only begun.
    const std::string good = body("XyZ", "data");
    const struct {
        const char* label;
        std::string body;
        bool parses;
    } rows[] = {
        {"cut before the final delimiter", good.substr(0, good.size() - 8), true},
        {"other boundary", body("Other", "data"), true},
        {"header line without CR", "--XyZ\nContent-Disposition: x\n\n", false},
        {"overlong header", "--XyZ\r\n" + std::string(2000, 'h'), false},
        {"garbage after delimiter", "--XyZ!!", false},
    };
    // A true feed means only that nothing was malformed so far. A cut body and one with another
    // boundary both pass feed, and complete() alone tells that they did not end.
    for (const auto& r : rows) {
        T_collect sink;
        T_wui_multipart parser("XyZ", &sink);
        EXPECT_EQ(parser.feed(r.body.data(), r.body.size()), r.parses) << r.label;
        EXPECT_FALSE(parser.complete()) << r.label;
    }
}

TEST(Multipart, BoundaryComesFromTheContentType) {
    EXPECT_EQ(T_wui_multipart::boundary_of("multipart/form-data; boundary=----WebKitFormBoundaryA1"),
              "----WebKitFormBoundaryA1");
    EXPECT_EQ(T_wui_multipart::boundary_of("multipart/form-data; boundary=\"quoted b\""), "quoted b");
    EXPECT_EQ(T_wui_multipart::boundary_of("multipart/form-data"), "");
    EXPECT_EQ(T_wui_multipart::boundary_of("text/plain; boundary=x"), "");
    // RFC 2046 allows 70 characters, so 71 gives the same empty result as a missing boundary.
    EXPECT_EQ(T_wui_multipart::boundary_of("multipart/form-data; boundary=" + std::string(71, 'b')), "");
}

} // namespace
