// The simulator's EEPROM: model code, serial number, canister amounts and plug-in modules in
// the text file "<root>/var/lib/iocsim.dat", one "key values" line each, kept across restarts.
#include <cstdio>
#include <fstream>

#include "iocsim.h"

void iocsim_load_eeprom(T_iocsim& sim) {
    std::ifstream in(sim.eeprom_path);
    std::string key;
    while (in >> key) {
        long a = 0, b = 0;
        if (key == "model" && in >> a) {
            sim.eeprom.model = static_cast<int16_t>(a);
        } else if (key == "serial") {
            std::string text;
            in >> text;
            sim.eeprom.serial = text == "-" ? "" : text;
        } else if (key == "amount" && in >> a >> b && a >= 0 && a < NO_OF_CANISTERS) {
            sim.eeprom.amounts[a] = static_cast<int16_t>(b);
        } else if (key == "plugin" && in >> a >> b && a >= 1 && a <= NO_OF_SLOTS) {
            sim.eeprom.plugins[a - 1] = static_cast<int16_t>(b);
        }
    }
}

// Written to a staging file and renamed, so a crash never leaves half a file.
void iocsim_save_eeprom(const T_iocsim& sim) {
    const std::string staging = sim.eeprom_path + ".new";
    {
        std::ofstream out(staging, std::ios::trunc);
        out << "model " << sim.eeprom.model << "\n";
        out << "serial " << (sim.eeprom.serial.empty() ? "-" : sim.eeprom.serial) << "\n";
        for (int k = 0; k < NO_OF_CANISTERS; k++) {
            out << "amount " << k << " " << sim.eeprom.amounts[k] << "\n";
        }
        for (int k = 0; k < NO_OF_SLOTS; k++) {
            out << "plugin " << k + 1 << " " << sim.eeprom.plugins[k] << "\n";
        }
        out.flush();
        if (!out) {
            fprintf(stderr, "iocsim: cannot write %s\n", staging.c_str());
            return;
        }
    }
    if (rename(staging.c_str(), sim.eeprom_path.c_str()) != 0) {
        perror(sim.eeprom_path.c_str());
    }
}
