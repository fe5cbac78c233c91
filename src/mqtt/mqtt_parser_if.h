// Set requests from the portal: "<base>/s/<anything>" with one JSON object whose "t" names the
// class and item ("4.3001"). Only items that the device publishes to the portal and that are
// editable settings can be set (a few named exceptions aside), and every value goes through the
// item's own setter with its checks, as session 0.
#pragma once

#include <cstddef>

#include "Basetypes_if.h"

// Largest payload taken; a set request is a few hundred bytes.
constexpr size_t MQTT_PARSER_MAX_PAYLOAD = 4096;

// Applies one set request. 0 when applied or ignored (a publication of the device's own under
// "<base>/v/", an unknown class, "valid": false, a value equal to the current one, which is then
// marked for confirmation); 3 when the item's setter refused the value; 255 when the topic or
// payload does not fit, the item may not be set from the portal, or a value is out of range.
// Takes the global lock for each item access, so the caller must not hold it. Client thread.
err_code_t mqtt_parser_parse(const c8_t* p_c_topic, int qos, const void* p_payload, size_t payload_len);
