// The smallest FastCGI answer: the JSON header and an empty object, for every request. The
// poll-rate script runs it behind the same web server as the program, so that the ratio of
// the two rates is what the program itself costs.
#include <fcgiapp.h>

int main() {
    FCGX_Request request;
    FCGX_Init();
    FCGX_InitRequest(&request, 0, 0);
    while (FCGX_Accept_r(&request) >= 0) {
        FCGX_PutS("Content-type: application/json; charset=UTF-8\r\n\r\n{}\n", request.out);
        FCGX_Finish_r(&request);
    }
    return 0;
}
