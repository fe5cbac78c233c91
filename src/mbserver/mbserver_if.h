// Modbus TCP server, read only: function 2 (read discrete inputs) answers alarm states,
// function 4 (read input registers) numeric item values, one item per request; the Modbus
// address is the item id. Every other function gets exception 1, every other address or
// quantity exception 2.
//
// One thread serves every connection. It takes the global lock only around its reads of
// items and alarms, never across a socket operation.
#pragma once

#include "Basetypes_if.h"
#include "Hmi_if.h"

// The port on the board. The environment variable "CORVANTA_MODBUS_PORT" replaces it
// (0: any free port, see mbserver_port); under a board root without it, any free port.
constexpr u16_t c_mbserver_port = 502;
// Connections served at once; a further one is closed as soon as it is accepted.
constexpr int c_mbserver_max_clients = 32;
// A request must arrive whole within this time of its first byte, and a connection that
// sends no request for the idle time is closed, so that no client holds the server or a
// connection slot for ever.
constexpr u32_t c_mbserver_receive_timeout_ms = 2000;
constexpr u32_t c_mbserver_idle_timeout_ms = 60000;
// The largest Modbus TCP frame: the MBAP header of 7 bytes and a PDU of up to 253.
constexpr int c_mbserver_frame_max = 260;

// Creates the libmodbus context for all interfaces on the configured port and the register
// mapping. 0; 255 when the context could not be made or the port setting is not a port;
// 6 when the mapping could not be allocated (logged). Start-up thread, once.
err_code_t mbserver_init();

// Starts the server thread after mbserver_init succeeded. 0, or 255 when it was not
// initialised or the thread could not be started (logged). Start-up thread, once.
err_code_t mbserver_create_thread();

// The port the server listens on, 0 until it listens. Any thread.
u16_t mbserver_port();

// Bytes of a whole frame at the start of buf (have bytes so far): the frame's length when
// it is all there, 0 when more bytes are needed, -1 when the header cannot start a Modbus
// TCP frame (protocol id not 0, length field outside 2..254). Any thread.
int mbserver_frame_length(const u8_t* buf, int have);

// Answers one whole frame (length from mbserver_frame_length) on socket fd: a reply, or an
// exception reply. 1 after a reply, the result of modbus_reply_exception after an exception,
// 0 for a function code with the exception bit (no answer; the connection is to be closed),
// -1 when the reply could not be sent (logged at debug level). Takes the global lock around
// its item reads; the caller must not hold it. Server thread (or a test that owns the
// server after mbserver_init, while the thread does not run).
int mbserver_req_handler(int fd, u8_t* req, int length);

// The answer of function 2 for iid into buf[0]: 0, or the exception code 2 for an address
// outside the table, an item that is not a message, a quantity other than 1 or an alarm the
// configuration does not have. Global lock held.
int mbserver_read_inputs(T_Hmi_item_id iid, u8_t* buf, int len);

// The answer of function 4 for iid into buf[0]: 0, or 2 for an item that is not numeric, a
// quantity other than 1 or a value that cannot be read. Global lock held.
int mbserver_read_register(T_Hmi_item_id iid, u16_t* buf, int len);
