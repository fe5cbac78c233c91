"use strict";
// Input pages, the access-code page and the login page: builds the keypad, keyboard, choice
// and field widgets from the data attributes the server writes, and sends the entered value
// in the shape its setter reads. The page never bends a value into range on its own: a number
// outside the shown limits is answered on the keypad with the limit, keeping what was typed, and
// every value sent is still checked by the server, whose refusal comes back as its pop-up.
(() => {
    const core = () => window.wui_core;

    // ---- Small DOM helpers ---------------------------------------------------------------

    function el(tag, cls, text) {
        const e = document.createElement(tag);
        if (cls) {
            e.className = cls;
        }
        if (text !== undefined) {
            e.textContent = text;
        }
        return e;
    }

    // A touch key. press runs on click; keys never take the focus away from the page's keys.
    function key(label, cls, press, title) {
        const b = el("button", "key" + (cls ? " " + cls : ""), label);
        b.type = "button";
        if (title) {
            b.title = title;
            b.setAttribute("aria-label", title);
        }
        b.addEventListener("click", (e) => {
            e.preventDefault();
            press();
        });
        b.addEventListener("mousedown", (e) => e.preventDefault());
        return b;
    }

    function flash(e) {
        e.classList.remove("refused");
        void e.offsetWidth; // restarts the animation
        e.classList.add("refused");
    }

    // ---- Notices on the page ---------------------------------------------------------------

    // The open notice, or null. While it is open, Enter and Escape close it and other keys wait.
    let notice = null;

    // A pop-up over the page with one OK; closing it gives the keys back to the page as it was.
    function showNotice(head, text) {
        closeNotice();
        const back = document.activeElement;
        const veil = el("div", "notice-veil");
        const box = el("div", "notice");
        box.setAttribute("role", "alertdialog");
        box.setAttribute("aria-modal", "true");
        const h = el("header", "headline", head);
        h.id = "notice-head";
        box.setAttribute("aria-labelledby", h.id);
        const ok = el("button", "ok", "OK");
        ok.type = "button";
        ok.addEventListener("click", (e) => {
            e.preventDefault();
            closeNotice();
        });
        box.append(h, el("p", "text", text), ok);
        veil.appendChild(box);
        document.body.appendChild(veil);
        notice = {veil, back};
        ok.focus({preventScroll: true});
    }

    function closeNotice() {
        if (notice === null) {
            return;
        }
        const {veil, back} = notice;
        notice = null;
        veil.remove();
        if (back instanceof HTMLElement && document.contains(back)) {
            back.focus({preventScroll: true});
        }
    }

    // Runs before every other key handler of the page.
    document.addEventListener("keydown", (e) => {
        if (notice === null) {
            return;
        }
        if (e.key === "Enter" || e.key === "Escape") {
            closeNotice();
        }
        e.preventDefault();
        e.stopImmediatePropagation();
    }, true);

    // A keypad of four columns; keys of class tall take two rows, wide ones three columns.
    function grid(kind, keys) {
        const pad = el("div", "pad " + kind);
        for (const k of keys) {
            pad.appendChild(k);
        }
        return pad;
    }

    const DIGITS = ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"];

    // A telephone-order pad: 1 2 3 on top, erase and clear in the fourth column, extra
    // characters around the 0.
    function digitPad(type, back, clear, extra) {
        const d = (n) => key(n, "digit", () => type(n));
        const gap = () => el("span", "gap");
        return grid("chars", [
            d("1"), d("2"), d("3"), key("\u232b", "back tall", back, "\u232b"),
            d("4"), d("5"), d("6"),
            d("7"), d("8"), d("9"), key("C", "clear tall", clear, "C"),
            extra[0] || gap(), d("0"), extra[1] || gap(),
            ...extra.slice(2),
        ]);
    }

    // Long numbers and addresses get smaller digits rather than a cut-off end.
    function fit(e) {
        e.style.fontSize = "";
        let size = parseFloat(getComputedStyle(e).fontSize) || 0;
        while (e.scrollWidth > e.clientWidth + 1 && size > 22) {
            size -= 3;
            e.style.fontSize = size + "px";
        }
    }

    // Characters as the user sees them (code points), so "ä" counts once.
    const chars = (s) => Array.from(s);

    // The page's own widget: {key, value() -> text to send or null when refused in the page,
    // keydown(event) -> true when handled}.
    let widget = null;
    let sending = false;

    function send(pairs) {
        const c = core();
        if (!c || sending) {
            return Promise.resolve(null);
        }
        sending = true;
        document.body.classList.add("sending");
        const done = () => {
            sending = false;
            document.body.classList.remove("sending");
        };
        return Promise.resolve(c.set(pairs)).then(
            (r) => {
                done();
                return r;
            },
            (e) => {
                done();
                throw e;
            }
        );
    }

    function abort() {
        const b = document.querySelector(".buttons .abort");
        if (b) {
            b.click();
        }
    }

    // OK of the input templates.
    window.wui_input_ok = function () {
        if (!widget) {
            return;
        }
        const v = widget.value();
        if (v === null) {
            return;
        }
        send({[widget.key]: v});
    };

    // ---- Numeric keypad ------------------------------------------------------------------

    // "-7.35" with f decimals as an integer count of the last decimal, or NaN.
    function scaled(text, f) {
        const m = /^\s*([+-]?)(\d*)(?:[.,](\d*))?\s*$/.exec(text);
        if (!m || (m[2] === "" && (m[3] === undefined || m[3] === ""))) {
            return NaN;
        }
        const frac = (m[3] || "").padEnd(f, "0").slice(0, f);
        const n = parseInt((m[2] || "0") + frac, 10);
        return m[1] === "-" ? -n : n;
    }

    function unscaled(n, f) {
        const neg = n < 0;
        let s = String(Math.abs(n)).padStart(f + 1, "0");
        if (f > 0) {
            s = s.slice(0, -f) + "." + s.slice(-f);
        }
        return (neg ? "-" : "") + s;
    }

    function numPage(form) {
        const f = Math.max(0, Math.min(3, parseInt(form.dataset.fdigit, 10) || 0));
        const min = scaled(form.dataset.min, f);
        const max = scaled(form.dataset.max, f);
        const step = Math.max(1, scaled(form.dataset.step, f) || 1);
        let idigit = parseInt(form.dataset.idigit, 10);
        if (!(idigit > 0)) {
            idigit = Math.max(1, unscaled(Math.max(Math.abs(min) || 0, Math.abs(max) || 0), f).replace(/^-/, "").split(".")[0].length);
        }
        const signed = min < 0;
        const output = form.querySelector("output[name=value]");
        const current = output ? output.textContent.trim() : "";
        const unit = form.querySelector(".unit");
        const limits = form.querySelector(".min") ? form.querySelector(".min").parentElement : null;

        let text = current;
        let fresh = true; // the first key typed replaces the shown value

        const info = el("div", "info");
        for (const p of Array.from(form.children)) {
            info.appendChild(p);
        }
        const entry = el("div", "entry");
        const shown = el("output", "display");
        shown.setAttribute("aria-live", "polite");
        entry.appendChild(shown);
        if (unit && unit.textContent.trim() !== "") {
            entry.appendChild(el("span", "unit", unit.textContent));
        }
        info.insertBefore(entry, info.firstChild);
        if (step > 0) {
            const stepper = el("div", "stepper");
            stepper.appendChild(key("\u2212", "step", () => stepBy(-1), "\u2212 " + unscaled(step, f)));
            stepper.appendChild(el("span", "steplabel", "\u00b1 " + unscaled(step, f)));
            stepper.appendChild(key("+", "step", () => stepBy(1), "+ " + unscaled(step, f)));
            info.appendChild(stepper);
        }

        function draw() {
            shown.textContent = text === "" ? "\u00a0" : text;
            shown.classList.toggle("fresh", fresh && text !== "");
            fit(shown);
            const v = scaled(text, f);
            entry.classList.toggle("outside", !isNaN(v) && (v < min || v > max));
        }

        function parts() {
            const neg = text.startsWith("-");
            const body = neg ? text.slice(1) : text;
            const dot = body.indexOf(".");
            return {neg, int: dot < 0 ? body : body.slice(0, dot), dot: dot >= 0, frac: dot < 0 ? "" : body.slice(dot + 1)};
        }

        function put(p) {
            let int = p.int.replace(/^0+(?=\d)/, "");
            text = (p.neg ? "-" : "") + int + (p.dot ? "." + p.frac : "");
        }

        function digit(d) {
            if (fresh) {
                text = "";
                fresh = false;
            }
            const p = parts();
            if (p.dot) {
                if (p.frac.length >= f) {
                    return flash(shown);
                }
                p.frac += d;
            } else {
                const int = (p.int + d).replace(/^0+(?=\d)/, "");
                if (int.length > idigit) {
                    return flash(shown);
                }
                p.int = int;
            }
            put(p);
            draw();
        }

        function dot() {
            if (f === 0) {
                return flash(shown);
            }
            if (fresh) {
                text = "";
                fresh = false;
            }
            const p = parts();
            if (p.dot) {
                return flash(shown);
            }
            if (p.int === "") {
                p.int = "0";
            }
            p.dot = true;
            put(p);
            draw();
        }

        // On the shown value a sign starts a new negative entry, as a typed "-" does; on an
        // entry it turns the entry's sign.
        function sign() {
            if (!signed) {
                return flash(shown);
            }
            if (fresh) {
                text = "-";
                fresh = false;
            } else {
                text = text.startsWith("-") ? text.slice(1) : "-" + text;
            }
            draw();
        }

        function back() {
            fresh = false;
            text = chars(text).slice(0, -1).join("");
            draw();
        }

        function clear() {
            fresh = false;
            text = "";
            draw();
        }

        function stepBy(k) {
            let v = scaled(text, f);
            if (isNaN(v)) {
                v = scaled(current, f);
            }
            if (isNaN(v)) {
                v = min;
            }
            // Steps stop at the limits; a typed value outside them is left for the server.
            let n = v + k * step;
            if (n > max && v <= max) {
                n = max;
            } else if (n < min && v >= min) {
                n = min;
            }
            if (n > max || n < min) {
                if (limits) {
                    flash(limits);
                }
                return;
            }
            text = unscaled(n, f);
            fresh = true;
            draw();
        }

        const d = (n) => key(n, "digit", () => digit(n));
        const pad = grid("num", [
            d("7"), d("8"), d("9"), key("\u232b", "back tall", back, "\u232b"),
            d("4"), d("5"), d("6"),
            d("1"), d("2"), d("3"), key("C", "clear tall", clear, "C"),
            signed ? key("\u00b1", "sign", sign, "\u00b1") : el("span", "gap"),
            d("0"),
            f > 0 ? key(".", "dot", dot, ".") : el("span", "gap"),
        ]);
        form.appendChild(info);
        form.appendChild(pad);
        draw();

        return {
            key: form.dataset.id,
            value() {
                const p = parts();
                if (p.int === "" && p.frac === "") {
                    flash(shown);
                    return null;
                }
                const v = scaled(text, f);
                // The setter reads a 16-bit value; a wider one would arrive cut to its edge.
                if (isNaN(v) || v > 32767 || v < -32768) {
                    flash(shown);
                    if (limits) {
                        flash(limits);
                    }
                    return null;
                }
                const u = unit ? unit.textContent.trim() : "";
                const limit = (n) => unscaled(n, f) + (u !== "" ? " " + u : "");
                if (v > max) {
                    showNotice("Value too large", "This setting takes at most " + limit(max) + ".");
                    return null;
                }
                if (v < min) {
                    showNotice("Value too small", "This setting takes at least " + limit(min) + ".");
                    return null;
                }
                return unscaled(v, f);
            },
            keydown(e) {
                if (/^[0-9]$/.test(e.key)) {
                    digit(e.key);
                } else if (e.key === "." || e.key === ",") {
                    dot();
                } else if (e.key === "-") {
                    sign();
                } else if (e.key === "Backspace") {
                    back();
                } else if (e.key === "Delete") {
                    clear();
                } else if (e.key === "ArrowUp" || e.key === "+") {
                    stepBy(1);
                } else if (e.key === "ArrowDown") {
                    stepBy(-1);
                } else {
                    return false;
                }
                return true;
            },
        };
    }

    // ---- Enumerations ----------------------------------------------------------------------

    function enumPage(form) {
        const multiple = form.dataset.id.startsWith("36.");
        let value = Number(form.dataset.value) >>> 0;
        const mask = form.dataset.mask === "" ? 0xffffffff : Number(form.dataset.mask) >>> 0;
        const most = Math.max(1, parseInt(form.dataset.max, 10) || 1);
        const buttons = Array.from(form.querySelectorAll(".options .option"));
        const count = el("p", "count");
        const bit = (b) => (1 << Number(b.dataset.index)) >>> 0;
        const selected = () => buttons.filter((b) => (value & bit(b)) !== 0).length;

        function draw() {
            for (const b of buttons) {
                const on = (value & bit(b)) !== 0;
                b.classList.toggle("selected", on);
                b.setAttribute("aria-pressed", on ? "true" : "false");
            }
            count.textContent = selected() + " / " + most;
        }

        function choose(b) {
            const m = bit(b);
            if (!multiple || most === 1) {
                value = m;
            } else if ((value & m) !== 0) {
                value = (value & ~m) >>> 0;
            } else if (selected() >= most) {
                return flash(count);
            } else {
                value = (value | m) >>> 0;
            }
            draw();
        }

        for (const b of buttons) {
            b.type = "button";
            if ((mask & bit(b)) === 0) {
                b.hidden = true; // not offered in this configuration
            }
            b.addEventListener("click", (e) => {
                e.preventDefault();
                choose(b);
            });
        }
        const options = form.querySelector(".options");
        if (options) {
            options.setAttribute("role", multiple ? "group" : "radiogroup");
            // Several can be chosen: the sheet gives each option a check box.
            options.classList.toggle("multi", multiple && most > 1);
            // Columns by the option width the server chose for this many options.
            const widths = {eW400: 2, eW200: 4, eW160: 5, eW080: 10};
            const sized = buttons.length > 0 ? Object.keys(widths).find((w) => buttons[0].classList.contains(w)) : null;
            options.style.setProperty("--cols", String(sized ? widths[sized] : 2));
        }
        if (multiple && most > 1) {
            form.appendChild(count);
        }
        draw();
        const first = buttons.find((b) => b.classList.contains("selected")) || buttons.find((b) => !b.hidden);
        if (first && !matchMedia("(pointer: coarse)").matches) {
            first.focus({preventScroll: true});
        }

        return {
            key: form.dataset.id,
            value: () => String(value >>> 0),
            keydown(e) {
                const shown = buttons.filter((b) => !b.hidden);
                const at = shown.indexOf(document.activeElement);
                const move = {ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1}[e.key];
                if (move !== undefined && shown.length > 0) {
                    shown[(at + move + shown.length) % shown.length].focus();
                    return true;
                }
                if (e.key === " " && at >= 0) {
                    choose(shown[at]);
                    return true;
                }
                return false;
            },
        };
    }

    // ---- Time and date fields --------------------------------------------------------------

    // specs: [{len, min, max, wrap}], joined by sep; the server reads them at fixed positions.
    function fieldsPage(form, specs, sep) {
        const output = form.querySelector("output[name=value]");
        const current = output ? output.textContent.trim() : "";
        const labels = Array.from(form.querySelectorAll(".fields span")).map((s) => s.textContent);
        const old = form.querySelector(".fields");
        if (old) {
            old.remove();
        }
        const read = current.split(sep);
        const fields = specs.map((s, i) => {
            const n = parseInt(read[i], 10);
            return Object.assign({value: isNaN(n) ? s.min : n, typed: ""}, s);
        });
        let active = 0;

        const info = el("div", "info");
        for (const p of Array.from(form.children)) {
            info.appendChild(p);
        }
        const row = el("div", "fields");
        const cells = fields.map((fd, i) => {
            const cell = el("div", "field");
            const shown = el("button", "value");
            shown.type = "button";
            shown.addEventListener("click", () => activate(i));
            cell.appendChild(key("\u25b2", "up", () => bump(i, 1), "+1"));
            cell.appendChild(shown);
            cell.appendChild(key("\u25bc", "down", () => bump(i, -1), "\u22121"));
            cell.appendChild(el("span", "label", labels[i] || ""));
            row.appendChild(cell);
            if (i < fields.length - 1) {
                row.appendChild(el("span", "sep", sep));
            }
            return {cell, shown};
        });
        info.insertBefore(row, info.firstChild);

        function text(fd) {
            return String(fd.value).padStart(fd.len, "0").slice(-fd.len);
        }

        function draw() {
            fields.forEach((fd, i) => {
                cells[i].shown.textContent = text(fd);
                cells[i].cell.classList.toggle("active", i === active);
                cells[i].cell.classList.toggle("outside", fd.value < fd.min || fd.value > fd.max);
            });
        }

        function activate(i) {
            active = Math.max(0, Math.min(fields.length - 1, i));
            fields[active].typed = "";
            draw();
        }

        function bump(i, k) {
            const fd = fields[i];
            let v = fd.value + k;
            if (v > fd.max) {
                v = fd.wrap ? fd.min : fd.max;
            } else if (v < fd.min) {
                v = fd.wrap ? fd.max : fd.min;
            }
            fd.value = v;
            fd.typed = "";
            active = i;
            draw();
        }

        function digit(d) {
            const fd = fields[active];
            fd.typed += d;
            fd.value = parseInt(fd.typed, 10);
            if (fd.typed.length >= fd.len) {
                if (active < fields.length - 1) {
                    activate(active + 1);
                    return;
                }
                fd.typed = "";
            }
            draw();
        }

        function back() {
            const fd = fields[active];
            fd.typed = fd.typed.slice(0, -1);
            fd.value = fd.typed === "" ? 0 : parseInt(fd.typed, 10);
            draw();
        }

        const d = (n) => key(n, "digit", () => digit(n));
        const pad = grid("num", [
            d("7"), d("8"), d("9"), key("\u232b", "back tall", back, "\u232b"),
            d("4"), d("5"), d("6"),
            d("1"), d("2"), d("3"), key("\u25c0", "prev", () => activate(active - 1), "\u25c0"),
            key("0", "digit wide", () => digit("0")), key("\u25b6", "next", () => activate(active + 1), "\u25b6"),
        ]);
        form.appendChild(info);
        form.appendChild(pad);
        activate(0);

        return {
            key: form.dataset.id,
            value: () => fields.map(text).join(sep),
            keydown(e) {
                if (/^[0-9]$/.test(e.key)) {
                    digit(e.key);
                } else if (e.key === "ArrowUp") {
                    bump(active, 1);
                } else if (e.key === "ArrowDown") {
                    bump(active, -1);
                } else if (e.key === "ArrowLeft" || (e.key === "Tab" && e.shiftKey)) {
                    activate(active - 1);
                } else if (e.key === "ArrowRight" || e.key === "Tab" || e.key === sep) {
                    activate(active + 1);
                } else if (e.key === "Backspace") {
                    back();
                } else {
                    return false;
                }
                return true;
            },
        };
    }

    // ---- Character pads: code, phone number, address ---------------------------------------

    // A line of characters typed from a pad. opts: {chars, length, hidden, fresh, check(text)}.
    function line(form, opts) {
        const output = form.querySelector("output[name=value]");
        let text = opts.hidden ? "" : output ? output.textContent.trim() : "";
        let fresh = opts.fresh && text !== "";
        const length = parseInt(form.dataset.length, 10) || 0;
        const entry = el("div", "entry");
        const shown = el("output", "display");
        const counter = el("span", "counter");
        entry.appendChild(shown);
        if (length > 0) {
            entry.appendChild(counter);
            entry.classList.add("counted");
        }
        let show = !opts.hidden;
        const box = form.querySelector("input[name=show]");
        if (box) {
            show = box.checked;
            box.addEventListener("change", () => {
                show = box.checked;
                draw();
            });
        }

        function draw() {
            const c = chars(text);
            if (opts.slots && length > 0) {
                shown.textContent = "";
                for (let i = 0; i < length; i++) {
                    const s = el("span", "slot" + (i < c.length ? " set" : ""));
                    s.textContent = i < c.length ? (show ? c[i] : "\u25cf") : "";
                    shown.appendChild(s);
                }
            } else {
                shown.textContent = text === "" ? "\u00a0" : show ? text : "\u25cf".repeat(c.length);
            }
            shown.classList.toggle("fresh", fresh);
            counter.textContent = c.length + " / " + length;
            if (!opts.slots) {
                fit(shown);
            }
        }

        function type(ch) {
            if (fresh) {
                text = "";
                fresh = false;
            }
            if (length > 0 && chars(text).length >= length) {
                flash(counter);
                return flash(shown);
            }
            text += ch;
            draw();
        }

        function back() {
            fresh = false;
            text = chars(text).slice(0, -1).join("");
            draw();
        }

        const keys = opts.chars;
        const clear = () => {
            fresh = false;
            text = "";
            draw();
        };
        const extra = keys.filter((k) => !DIGITS.includes(k)).map((x) => key(x === " " ? "\u2423" : x, "char", () => type(x), x));
        const pad = digitPad((n) => type(n), back, clear, extra);

        const info = el("div", "info");
        for (const p of Array.from(form.children)) {
            info.appendChild(p);
        }
        info.insertBefore(entry, info.firstChild);
        // A mask in words ("Digits only") tells what the entry takes.
        if (opts.hint) {
            info.insertBefore(el("p", "hint", opts.hint), entry.nextSibling);
        }
        form.appendChild(info);
        form.appendChild(pad);
        draw();

        return {
            key: form.dataset.id,
            value() {
                if (opts.check && !opts.check(text)) {
                    flash(shown);
                    return null;
                }
                return text;
            },
            keydown(e) {
                if (e.key.length === 1 && keys.includes(e.key)) {
                    type(e.key);
                } else if (e.key === "Backspace") {
                    back();
                } else if (e.key === "Delete") {
                    clear();
                } else {
                    return false;
                }
                return true;
            },
            paste(s) {
                for (const ch of chars(s)) {
                    if (keys.includes(ch)) {
                        type(ch);
                    }
                }
            },
        };
    }


    // The characters a mask names, when it is a short set of keypad characters; else digits.
    function padChars(mask, extra) {
        const c = chars(mask || "");
        if (isCharset(mask)) {
            return Array.from(new Set(DIGITS.concat(c)));
        }
        return DIGITS.concat(extra);
    }

    function isCharset(mask) {
        const c = chars(mask || "");
        return c.length > 0 && c.length <= 16 && c.every((ch) => /[0-9+*#. ]/.test(ch));
    }

    function hintOf(form) {
        const mask = (form.dataset.mask || "").trim();
        return mask !== "" && !isCharset(mask) ? mask : "";
    }

    function codePage(form) {
        return line(form, {chars: DIGITS, hidden: true, slots: true, hint: hintOf(form)});
    }

    function phonePage(form) {
        return line(form, {chars: padChars(form.dataset.mask, []), fresh: true, hint: hintOf(form)});
    }

    function ipv4(text) {
        const parts = text.split(".");
        return parts.length === 4 && parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255);
    }

    function ipv4Page(form) {
        return line(form, {chars: DIGITS.concat(["."]), fresh: true, check: ipv4});
    }

    // ---- On-screen keyboard --------------------------------------------------------------

    // The layouts are 38 characters in key order: rows of 10, 10, 9 and 7 keys, then two last
    // keys of which the last is the space bar.
    const ROWS = [10, 10, 9, 7, 2];

    // A keyboard that types into target: {insert(ch), back(), clear()}.
    function keyboard(box, target, layouts) {
        let shift = 0; // 0 off, 1 one character, 2 locked
        let alt = false;
        const grid = el("div", "board");
        box.appendChild(grid);

        function layout() {
            const l = alt ? (shift ? layouts.alt_shift : layouts.alt) : shift ? layouts.shift : layouts.std;
            const c = chars(l || "");
            return c.length >= 38 ? c : chars("1234567890qwertzuiopasdfghjklyxcvbnm. ");
        }

        function press(ch) {
            target.insert(ch);
            if (shift === 1) {
                shift = 0;
                draw();
            }
        }

        function draw() {
            const c = layout();
            grid.textContent = "";
            let at = 0;
            ROWS.forEach((n, r) => {
                const row = el("div", "krow");
                if (r === 3) {
                    row.appendChild(
                        key("\u21e7", "mod shift" + (shift ? " on" : "") + (shift === 2 ? " lock" : ""), () => {
                            shift = (shift + 1) % 3;
                            draw();
                        }, "Shift")
                    );
                }
                if (r === 4) {
                    row.appendChild(
                        key(layouts.altText || "Alt", "mod alt" + (alt ? " on" : ""), () => {
                            alt = !alt;
                            draw();
                        }, layouts.altText || "Alt")
                    );
                }
                for (let i = 0; i < n; i++, at++) {
                    const ch = c[at];
                    const space = r === 4 && i === n - 1;
                    row.appendChild(key(space ? "\u2423" : ch, space ? "char space" : "char", () => press(ch), space ? "space" : undefined));
                }
                if (r === 0) {
                    row.appendChild(key("\u232b", "mod back", () => target.back(), "\u232b"));
                }
                if (r === 1) {
                    row.appendChild(key("C", "mod clear", () => target.clear(), "C"));
                }
                grid.appendChild(row);
            });
        }

        draw();
    }

    // The login page names no layouts (it is shown before a session has a language): the
    // standard keyboard with its shift and accent layers.
    const LOGIN_LAYOUTS = {
        std: "1234567890qwertzuiopasdfghjklyxcvbnm. ",
        shift: "@-_!%/()=?QWERTZUIOPASDFGHJKLYXCVBNM: ",
        alt: "1234567890\u00e4\u00e6\u00e3\u00e0\u00e1\u00e2\u00e5\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f8\u00f9\u00fa\u00fb\u00fc ",
        alt_shift: "1234567890\u00c4\u00c6\u00c3\u00c0\u00c1\u00c2\u00c5\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf\u00d1\u00d2\u00d3\u00d4\u00d5\u00d6\u00d8\u00d9\u00da\u00db\u00dc ",
        altText: "Alt",
    };

    function layoutsOf(box) {
        return {
            std: box.dataset.layout1,
            shift: box.dataset.layout1Shift,
            alt: box.dataset.layout2,
            alt_shift: box.dataset.layout2Shift,
            altText: box.dataset.alt,
        };
    }

    function textPage(form) {
        const output = form.querySelector("output[name=value]");
        let text = output ? output.textContent : "";
        const length = parseInt(form.dataset.length, 10) || 0;
        const box = form.querySelector(".keyboard");
        const entry = el("div", "entry");
        const shown = el("output", "display text");
        const caret = el("span", "caret");
        const counter = el("span", "counter");
        entry.appendChild(shown);
        if (length > 0) {
            entry.appendChild(counter);
        }
        if (output) {
            output.parentElement.replaceWith(entry);
        } else {
            form.insertBefore(entry, form.firstChild);
        }

        function draw() {
            shown.textContent = text;
            shown.appendChild(caret);
            counter.textContent = chars(text).length + (length > 0 ? " / " + length : "");
        }

        const target = {
            insert(ch) {
                if (length > 0 && chars(text).length >= length) {
                    flash(counter);
                    return;
                }
                text += ch;
                draw();
            },
            back() {
                text = chars(text).slice(0, -1).join("");
                draw();
            },
            clear() {
                text = "";
                draw();
            },
        };
        if (box) {
            keyboard(box, target, layoutsOf(box));
        }
        draw();

        return {
            key: form.dataset.id,
            value: () => text,
            keydown(e) {
                if (e.key.length === 1 || chars(e.key).length === 1) {
                    target.insert(e.key);
                } else if (e.key === "Backspace") {
                    target.back();
                } else if (e.key === "Delete") {
                    target.clear();
                } else {
                    return false;
                }
                return true;
            },
            paste(s) {
                for (const ch of chars(s.replace(/[\r\n\t]/g, " "))) {
                    target.insert(ch);
                }
            },
        };
    }

    // ---- Access code ---------------------------------------------------------------------

    function accessPage() {
        window.focus();
        const form = document.querySelector("form.code");
        const input = form ? form.querySelector("input[name=code]") : null;
        if (!form || !input) {
            return;
        }
        const box = form.querySelector("input[name=show]");
        if (box) {
            box.addEventListener("change", () => {
                input.type = box.checked ? "text" : "password";
            });
        }
        input.autocomplete = "off";
        const typeIn = (ch) => {
            input.value += ch;
            input.dispatchEvent(new Event("input"));
        };
        const pad = digitPad(typeIn, () => (input.value = chars(input.value).slice(0, -1).join("")), () => (input.value = ""), []);
        const side = el("div", "codepad");
        form.parentElement.insertBefore(side, form.nextSibling);
        side.appendChild(pad);
        form.addEventListener("submit", (e) => {
            e.preventDefault();
            window.wui_code_ok();
        });
        input.addEventListener("keydown", (e) => {
            if (e.key === "Escape") {
                e.preventDefault();
                abort();
            }
        });
        if (!matchMedia("(pointer: coarse)").matches) {
            input.focus({preventScroll: true});
        }

        // OK of the access page: the code goes to the code item of this menu; the server opens
        // the page the code was asked for, or its pop-up.
        window.wui_code_ok = function () {
            const code = input.value;
            input.value = "";
            send({[form.dataset.id]: code});
        };
        document.addEventListener("keydown", (e) => {
            if (e.defaultPrevented || e.target === input || e.ctrlKey || e.metaKey || e.altKey || acts(e.target)) {
                return;
            }
            if (/^[0-9]$/.test(e.key)) {
                typeIn(e.key);
            } else if (e.key === "Backspace") {
                input.value = chars(input.value).slice(0, -1).join("");
            } else if (e.key === "Enter") {
                window.wui_code_ok();
            } else if (e.key === "Escape") {
                abort();
            } else {
                return;
            }
            e.preventDefault();
        });
    }

    // ---- Login ---------------------------------------------------------------------------

    // The panel has no keyboard of its own: its session is the local one, and it is a touch
    // screen of panel size.
    function onPanel() {
        try {
            if (window.parent !== window && window.parent.document.body.classList.contains("int")) {
                return true;
            }
        } catch (e) {
            // another origin: not the panel
        }
        return matchMedia("(pointer: coarse) and (max-width: 820px) and (max-height: 500px)").matches;
    }

    function loginPage() {
        window.focus();
        const form = document.querySelector("form.login");
        if (!form) {
            return;
        }
        const fields = Array.from(form.querySelectorAll("input[name]"));
        form.addEventListener("submit", (e) => {
            e.preventDefault();
            const pairs = {};
            for (const i of fields) {
                pairs[i.name] = i.value;
            }
            const pass = fields.find((i) => i.type === "password");
            if (pass) {
                pass.value = "";
            }
            send(pairs);
        });
        let focused = fields[0];
        for (const i of fields) {
            i.addEventListener("focus", () => (focused = i));
        }
        if (onPanel() && focused) {
            // Typing goes through the on-screen keyboard; the field keeps its caret.
            for (const i of fields) {
                i.setAttribute("inputmode", "none");
            }
            const box = el("div", "keyboard");
            form.appendChild(box);
            const put = (i, v) => {
                i.value = v;
                i.dispatchEvent(new Event("input"));
            };
            keyboard(box, {
                insert: (ch) => put(focused, focused.value + ch),
                back: () => put(focused, chars(focused.value).slice(0, -1).join("")),
                clear: () => put(focused, ""),
            }, LOGIN_LAYOUTS);
            document.body.classList.add("osk");
        }
        if (focused) {
            focused.focus({preventScroll: true});
        }
    }

    // ---- Start ---------------------------------------------------------------------------

    // A focused button or row that acts on Enter itself (help, cancel, a row that opens a page).
    function acts(target) {
        return target instanceof Element && target !== document.body &&
            (target.matches("button, a, [role=button]") && !target.classList.contains("ok"));
    }

    // ---- Touch calibration ----------------------------------------------------------------

    // The cross stands on the current target; each set request is answered once the panel has
    // been touched: with the way back (done), the error pop-up, or nothing, and then the next
    // target is read and shown.
    function tscalibPage(form) {
        const key = form.dataset.id;
        const cross = document.querySelector(".cross");
        function show(value) {
            const m = /^(\d+):(-?\d+):(-?\d+)$/.exec(value || "");
            if (!m || !cross) {
                return null;
            }
            cross.style.left = m[2] + "px";
            cross.style.top = m[3] + "px";
            return m[1];
        }
        async function touch(step) {
            let reply;
            try {
                reply = await core().set({[key]: step});
            } catch (e) {
                return;
            }
            if (!reply || (reply.event !== undefined && Number(reply.event.type) !== 0)) {
                return; // the page is left: done, or the error pop-up
            }
            const polled = await core().post({get: [key]});
            const next = show(polled && polled.data ? polled.data[key] : null);
            if (next !== null) {
                touch(next);
            }
        }
        // The targets are screen positions: the window gives the page the whole screen.
        const win = window.parent !== window ? window.parent.document.body : null;
        if (win !== null) {
            win.classList.add("calibrating");
            window.addEventListener("pagehide", () => win.classList.remove("calibrating"));
        }
        const first = show(form.dataset.value);
        if (first !== null) {
            touch(first);
        }
    }

    const builders = {num: numPage, enum: enumPage, code: codePage, phone: phonePage, ipv4: ipv4Page, text: textPage};

    function start() {
        const body = document.body;
        if (body.classList.contains("access")) {
            accessPage();
            return;
        }
        if (body.classList.contains("login")) {
            loginPage();
            return;
        }
        const form = document.querySelector("form.input");
        if (!form || !body.classList.contains("input")) {
            return;
        }
        if (body.classList.contains("tscalib")) {
            tscalibPage(form);
            return;
        }
        form.addEventListener("submit", (e) => e.preventDefault());
        if (body.classList.contains("time")) {
            // page_input_time-hms names three fields, page_input_time-hm two.
            const specs = [{len: 2, min: 0, max: 23, wrap: true}, {len: 2, min: 0, max: 59, wrap: true}];
            if (form.querySelectorAll(".fields span").length > 2) {
                specs.push({len: 2, min: 0, max: 59, wrap: true});
            }
            widget = fieldsPage(form, specs, ":");
        } else if (body.classList.contains("date")) {
            widget = fieldsPage(form, [{len: 2, min: 1, max: 31, wrap: true}, {len: 2, min: 1, max: 12, wrap: true}, {len: 4, min: 2000, max: 2099, wrap: false}], ".");
        } else {
            for (const name of Object.keys(builders)) {
                if (body.classList.contains(name)) {
                    widget = builders[name](form);
                    break;
                }
            }
        }
        if (!widget) {
            return;
        }
        document.addEventListener("keydown", (e) => {
            if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) {
                return;
            }
            if ((e.target instanceof HTMLInputElement && e.target.type !== "checkbox") ||
                (e.key === "Enter" && acts(e.target) && !e.target.classList.contains("option"))) {
                return;
            }
            if (e.key === "Enter") {
                window.wui_input_ok();
            } else if (e.key === "Escape") {
                abort();
            } else if (!widget.keydown(e)) {
                return;
            }
            e.preventDefault();
        });
        // In the window's frame the keys go to the page being entered, not to the window.
        window.focus();
        document.addEventListener("paste", (e) => {
            if (widget.paste && e.clipboardData) {
                widget.paste(e.clipboardData.getData("text"));
                e.preventDefault();
            }
        });
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", start);
    } else {
        start();
    }
})();
