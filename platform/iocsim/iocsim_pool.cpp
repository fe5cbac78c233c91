// The pool water model's link to the simulator. While on, the model drives the analogue
// inputs: each scan steps it by the time since the last one with what the controller
// commands on the disinfection, pH-minus and pH-plus outputs (0, 1, 2), and with filtration
// while the flow input (0) is active.
//   pool                     -> ok on|off ph=.. cl=.. ... (the model's state)
//   pool on|off              -> ok
//   pool NAME [VALUE]        -> ok VALUE  (read or set one quantity of the model)
#include "iocsim.h"
#include "pool_model.h"

namespace {

struct T_pool_link {
    bool on = false;
    T_pool_state state;
    unsigned long long last_ms = 0;
};
T_pool_link pool;

// Share of full rate an output doses: on, or the rate (tenths of a percent) of a dosing mode.
double pool_duty(const T_output& o) {
    if (o.main == 6) {
        return 1.0;
    }
    if (o.main == 8 || o.main == 9) {
        return o.rate <= 0 ? 0.0 : (o.rate >= 1000 ? 1.0 : o.rate / 1000.0);
    }
    return 0.0;
}

} // namespace

void iocsim_pool_enable(bool on) {
    pool.on = on;
    pool.last_ms = 0;
}

void iocsim_pool_tick(T_iocsim& sim, unsigned long long now) {
    if (!pool.on) {
        return;
    }
    const double dt = pool.last_ms == 0 ? 0.0 : static_cast<double>(now - pool.last_ms) / 1000.0;
    pool.last_ms = now;
    T_pool_outputs outputs;
    outputs.disinfection = pool_duty(sim.outputs[0]);
    outputs.ph_minus = pool_duty(sim.outputs[1]);
    outputs.ph_plus = pool_duty(sim.outputs[2]);
    outputs.filtration = sim.digital[0] == 0;
    pool_step(&pool.state, dt, outputs);
    pool_raw(pool.state, sim.analog);
}

std::string iocsim_pool_command(T_iocsim&, std::istringstream& in) {
    static const char* const c_shown[] = {"ph", "cl", "clc", "t1", "t2", "t3", "cond", "level", "bat"};
    std::string name;
    if (!(in >> name)) {
        std::string out = pool.on ? "ok on" : "ok off";
        for (const char* n : c_shown) {
            double v = 0;
            pool_get(pool.state, n, &v);
            out += std::string(" ") + n + "=" + std::to_string(v);
        }
        return out + " mv=" + std::to_string(pool_redox(pool.state)) + "\n";
    }
    if (name == "on" || name == "off") {
        iocsim_pool_enable(name == "on");
        return "ok\n";
    }
    double value = 0;
    if (in >> value && !pool_set(&pool.state, name, value)) {
        return "error pool NAME [VALUE]\n";
    }
    if (!pool_get(pool.state, name, &value)) {
        return "error pool NAME [VALUE]\n";
    }
    return "ok " + std::to_string(value) + "\n";
}
