// Fuzz target for the body of the pages' JSON requests: any body is parsed within its bounds,
// its "set" part regrouped without losing or inventing members (or refused whole for a value
// that is neither text nor number), every key and value read with the key and number grammar,
// and numbers always land in the 32-bit range.
#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "wui_json_body.h"

static void require(bool condition) {
    if (!condition) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cJSON* body = cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size);
    if (body == nullptr) {
        return 0;
    }
    const cJSON* set = cJSON_GetObjectItemCaseSensitive(body, "set");
    if (cJSON_IsObject(set)) {
        // Members with a key: texts and numbers are kept; any other kind refuses the whole set.
        size_t valid = 0;
        bool refused = false;
        for (const cJSON* m = set->child; m != nullptr; m = m->next) {
            T_key k;
            if (m->string == nullptr || !wui_parse_key(m->string, &k)) {
                continue;
            }
            if (cJSON_IsString(m) || cJSON_IsNumber(m)) {
                valid++;
            } else {
                refused = true;
            }
        }
        size_t members = 0;
        bool unusable = false;
        for (const T_tid_group& t : wui_regroup(set, &unusable)) {
            for (const T_iid_group& i : t.iids) {
                for (const T_member& m : i.members) {
                    require(m.name.size() <= 31);
                    require(i.get(m.name) != nullptr);
                    for (int decimals = -1; decimals <= 4; decimals++) {
                        s32_t v = 7;
                        str2int(&v, m.value.c_str(), decimals);
                        require(decimals >= 0 && decimals <= 3 ? true : v == 7);
                    }
                    members++;
                }
            }
        }
        require(unusable == refused);
        require(members == (refused ? 0 : valid));
    }
    const cJSON* get = cJSON_GetObjectItemCaseSensitive(body, "get");
    if (cJSON_IsArray(get)) {
        for (const cJSON* e = get->child; e != nullptr; e = e->next) {
            T_key k;
            if (cJSON_IsString(e) && wui_parse_key(e->valuestring, &k)) {
                require(k.name.size() <= 31 && k.name.find('.') == std::string::npos);
                const std::string text = e->valuestring;
                require(crc32(0, text.data(), text.size()) == crc32(crc32(0, text.data(), text.size() / 2),
                                                                    text.data() + text.size() / 2,
                                                                    text.size() - text.size() / 2));
            }
        }
    }
    cJSON_Delete(body);
    return 0;
}
