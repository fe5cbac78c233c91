// The core page script of the web user interface: it turns the actions the server writes into
// page requests and JSON sets, polls the values the page names and applies them, and follows
// where the server sends the client next. Plain script, no framework; every page loads it.
"use strict";

(() => {
    const c_poll_ms = 1000;
    // A failed request is tried again later, not at once, so a stopped server is not flooded.
    const c_retry_ms = 5000;
    const c_note_ms = 4000;

    const body = document.body;
    const query = new URLSearchParams(location.search);
    // A login hands out a new id (the one before it is dead): later requests use that one.
    let sid = body.dataset.sid || query.get("sid") || "";
    const is_window = body.classList.contains("window");
    const info_frame = body.classList.contains("info-frame");

    // Once the page is being left, no further action or poll starts from it.
    let leaving = false;

    // ---- Requests: one at a time ---------------------------------------------------------

    let queue = Promise.resolve();
    let busy = 0;

    function page_url(target) {
        return "/?sid=" + encodeURIComponent(sid) + "&cmd=" + encodeURIComponent(target);
    }

    // Every request of the page runs after the one before it has been answered.
    function enqueue(run) {
        busy++;
        const done = queue.then(run);
        queue = done.catch(() => {}).then(() => {
            busy--;
        });
        return done;
    }

    function post(message) {
        return enqueue(async () => {
            const reply = await fetch("/?sid=" + encodeURIComponent(sid), {
                method: "POST",
                headers: {"Content-Type": "application/json"},
                body: JSON.stringify(message),
                cache: "no-store",
                credentials: "same-origin",
            });
            const text = await reply.text();
            let parsed;
            try {
                parsed = JSON.parse(text);
            } catch (e) {
                throw new Error(text.trim() || "HTTP " + reply.status);
            }
            if (parsed === null || typeof parsed !== "object") {
                throw new Error("HTTP " + reply.status);
            }
            return parsed;
        });
    }

    // ---- Where to go ----------------------------------------------------------------------

    // The hotkey window: the frame's parent, or this page when it stands alone.
    function the_window() {
        return window.parent !== window && window.name === "page" ? window.parent : window;
    }

    function frame() {
        return is_window ? document.querySelector("iframe[name=page]") : null;
    }

    function go(url) {
        if (is_window) {
            const f = frame();
            if (f === null) {
                return;
            }
            // Within the frame the page replaces the one before: the server keeps the history.
            try {
                if (f.contentWindow !== null && f.getAttribute("src") !== null) {
                    f.contentWindow.location.replace(url);
                    return;
                }
            } catch (e) {
                // a page of another site in the frame: its address is set instead
            }
            f.src = url;
            return;
        }
        leaving = true;
        location.replace(url);
    }

    function open(target) {
        if (!valid_target(target)) {
            return;
        }
        go(page_url(target));
    }

    // The hotkey window anew: for the session's new background, a session the server no longer
    // knows, or a login.
    function reload_window(target) {
        leaving = true;
        const w = the_window();
        w.location.replace(target !== undefined && sid !== "" ? page_url(target) : "/");
    }

    function valid_target(target) {
        return typeof target === "string" && /^\d+\.-?\d+\.-?\d+$/.test(target) && !target.startsWith("0.");
    }

    function tid_of(target) {
        return Number(target.split(".")[0]);
    }

    // ---- Replies --------------------------------------------------------------------------

    const c_not_logged_in = 113;

    function handle(reply) {
        if (reply === null || typeof reply !== "object") {
            return reply;
        }
        if (typeof reply.sid === "string" && /^[A-Za-z0-9]{32}$/.test(reply.sid)) {
            sid = reply.sid;
        }
        const data = reply.data;
        if (data !== null && typeof data === "object") {
            apply_all(data);
        }
        const code = reply.status !== undefined ? Number(reply.status.code) : 0;
        const event = reply.event;
        if (event !== undefined && Number(event.type) === 1 && valid_target(event.data)) {
            if (tid_of(event.data) === c_tid_window) {
                reload_window(event.data);
            } else {
                open(event.data);
            }
            return reply;
        }
        if (code === c_not_logged_in && !shows_login()) {
            reload_window();
        }
        return reply;
    }

    const c_tid_window = 48;

    // Whether the login page is what the client shows (then a refused hotkey needs no new one).
    function shows_login() {
        let shown = document;
        if (is_window) {
            const f = frame();
            shown = f !== null ? f.contentDocument : null;
        }
        return shown !== null && shown.body !== null && shown.body.classList.contains("login");
    }

    // The core of the page in the window's frame, when it runs: the window's hotkeys then queue
    // behind that page's own requests, and the page follows the reply itself.
    function frame_core() {
        const f = frame();
        try {
            const core = f !== null && f.contentWindow !== null ? f.contentWindow.wui_core : undefined;
            return core !== undefined && core !== window.wui_core ? core : null;
        } catch (e) {
            return null; // a page of another site
        }
    }

    function set(pairs) {
        if (is_window) {
            const core = frame_core();
            if (core !== null) {
                return core.set(pairs);
            }
        }
        if (leaving) {
            return Promise.resolve(null);
        }
        return post({set: pairs}).then(
            (reply) => {
                handle(reply);
                if (!leaving) {
                    poll_soon();
                }
                return reply;
            },
            (error) => {
                note(error.message);
                throw error;
            });
    }

    function command(word) {
        return set({"23.0.0": word});
    }

    // ---- Applying polled values -------------------------------------------------------------

    function elements_of(key) {
        const list = Array.from(document.querySelectorAll('[data-update="' + CSS.escape(key) + '"]'));
        const own = document.getElementById(key);
        if (own !== null && !list.includes(own)) {
            list.push(own);
        }
        return list;
    }

    function set_colour(element, name) {
        if (element === null) {
            return;
        }
        for (const c of Array.from(element.classList)) {
            if (/^eC/.test(c)) {
                element.classList.remove(c);
            }
        }
        if (/^eC[a-z]+$/.test(name)) {
            element.classList.add(name);
        }
    }

    function sprite_offset(element, pixels) {
        if (Number.isFinite(pixels)) {
            element.style.backgroundPosition = "0 " + pixels + "px";
        }
    }

    // The file name of an image source changed, its folder kept.
    function set_image(img, file) {
        if (img === null || !/^[A-Za-z0-9._-]+$/.test(file)) {
            return;
        }
        const src = img.getAttribute("src") || "";
        const folder = src.slice(0, src.lastIndexOf("/") + 1);
        if (src.slice(folder.length) !== file) {
            img.setAttribute("src", folder + file);
        }
    }

    function basename(src) {
        return (src || "").slice((src || "").lastIndexOf("/") + 1);
    }

    // The small value n (1, 2) of a measurement box, found by the key of the box.
    function small_value(tid, iid, n) {
        return document.getElementById(tid + "." + iid + ".text" + n);
    }

    // What a polled value means follows from the item kind and the key's name, as the page's
    // renderers write it.
    function apply(element, tid, iid, name, value) {
        switch (tid) {
        case 13: // measurement box
        case 59: // active-oxygen box
            if (name === "pointer") {
                const at = Number(value);
                if (Number.isFinite(at)) {
                    // The oxygen gauge fills up to the value; the others move a pointer.
                    if (element.style.width !== "") {
                        element.style.width = at + "%";
                    } else {
                        element.style.left = at + "%";
                    }
                }
            } else if (name === "color") {
                const box = element.closest(".box");
                set_colour(box !== null ? box.querySelector(".value") : null, value);
            } else if (name === "color1" || name === "color2") {
                set_colour(small_value(tid, iid, name.slice(-1)), value);
            } else if (name === "state1" || name === "state2") {
                const small = small_value(tid, iid, name.slice(-1));
                if (small !== null) {
                    sprite_offset(small, 16 * Number(value));
                }
            } else if (name === "text1" || name === "text2") {
                element.innerHTML = value; // markup the home screen builds, user texts escaped
            } else {
                element.textContent = value;
            }
            return;
        case 14: // dosing status box
            if (name === "state" || name === "level") {
                sprite_offset(element, -30 * Number(value));
            } else {
                element.textContent = value;
            }
            return;
        case 15: // HTML boxes
        case 16:
        case 17:
        case 18:
            element.innerHTML = value; // generated markup
            return;
        case 55: // add-on switch box
            if (name === "opmode" || name === "status") {
                sprite_offset(element, -30 * Number(value));
            } else if (name === "value") {
                element.innerHTML = value; // the label as the home screen marks it up
            }
            return;
        case 56: // add-on value box
            if (name === "color") {
                const box = element.closest(".box");
                set_colour(box !== null ? box.querySelector(".value") : null, value);
            }
            return;
        case 35: // enumerations
        case 36:
        case 60:
            if (name === "icon") {
                apply_enum_icon(element, value);
            } else if (name === "opmode") {
                sprite_offset(element, Number(value));
            } else if (name === "value") {
                element.dataset.value = value;
            } else {
                element.textContent = value;
            }
            return;
        case 44: // message: the state says whether the button runs; an alarm's says when it is done
            element.dataset.active = value;
            if (element.dataset.done) {
                element.textContent = value === "0" ? element.dataset.done : element.dataset.caption;
            }
            return;
        default:
            element.textContent = value;
        }
    }

    // An enumeration's icon: the row's one image, or the selected one among a button set's.
    function apply_enum_icon(element, file) {
        const options = element.querySelectorAll("img.option");
        if (options.length === 0) {
            set_image(element.querySelector("img"), file);
            return;
        }
        let found = false;
        for (const img of options) {
            const on = !found && basename(img.getAttribute("src")) === file;
            found = found || on;
            mark_option(img, on);
        }
    }

    function mark_option(img, on) {
        img.classList.toggle("selected", on);
        img.setAttribute("aria-pressed", on ? "true" : "false");
    }

    function apply_all(data) {
        for (const key of Object.keys(data)) {
            const parts = key.split(".");
            const value = data[key];
            if (parts.length < 3 || typeof value !== "string") {
                continue;
            }
            const tid = Number(parts[0]);
            const iid = Number(parts[1]);
            for (const element of elements_of(key)) {
                apply(element, tid, iid, parts.slice(2).join("."), value);
            }
        }
    }

    // ---- Polling ----------------------------------------------------------------------------

    function polled_keys() {
        const keys = new Set();
        for (const element of document.querySelectorAll("[data-update]")) {
            const key = element.dataset.update;
            if (key !== "") {
                keys.add(key);
            }
        }
        return Array.from(keys);
    }

    // The poll period: the page's own when it names one (0: the page is not polled).
    function poll_period() {
        const named = body.dataset.refresh;
        if (named === undefined || named === "") {
            return c_poll_ms;
        }
        const ms = Number(named);
        return Number.isFinite(ms) && ms >= 0 ? ms : c_poll_ms;
    }

    let poll_timer = 0;
    let polling = false;

    function schedule(ms) {
        clearTimeout(poll_timer);
        poll_timer = setTimeout(poll, ms);
    }

    function poll_soon() {
        if (session_page() && poll_period() > 0 && !document.hidden) {
            schedule(0);
        }
    }

    async function poll() {
        poll_timer = 0;
        const period = poll_period();
        if (leaving || period === 0 || document.hidden || !session_page()) {
            return;
        }
        if (polling || busy > 0) {
            schedule(period); // an answer is still awaited: no second request
            return;
        }
        polling = true;
        let next = period;
        try {
            handle(await post({get: polled_keys()}));
        } catch (e) {
            next = c_retry_ms;
        } finally {
            polling = false;
        }
        if (!leaving && !document.hidden) {
            schedule(next);
        }
    }

    document.addEventListener("visibilitychange", () => {
        if (document.hidden) {
            clearTimeout(poll_timer);
        } else if (session_page()) {
            poll_soon();
        } else if (info_frame) {
            refresh_info_frame();
        }
    });

    // Pages of a session poll; the window itself and the info frame do not.
    function session_page() {
        return !is_window && !info_frame && sid !== "";
    }

    // ---- The info frame ----------------------------------------------------------------------

    let info_timer = 0;

    function refresh_info_frame() {
        clearTimeout(info_timer);
        const ms = Number(body.dataset.refresh);
        if (Number.isFinite(ms) && ms > 0) {
            info_timer = setTimeout(() => {
                if (!document.hidden) {
                    location.reload();
                }
            }, ms);
        }
    }

    // ---- Notes ---------------------------------------------------------------------------------

    let note_timer = 0;

    // A short message over the page, for what has no page of its own (a transfer that failed).
    function note(text) {
        let n = document.querySelector(".wui-note");
        if (n === null) {
            n = document.createElement("div");
            n.className = "wui-note";
            n.setAttribute("role", "status");
            body.appendChild(n);
        }
        n.textContent = text;
        n.hidden = false;
        clearTimeout(note_timer);
        note_timer = setTimeout(() => {
            n.hidden = true;
        }, c_note_ms);
    }

    // ---- Transfers -----------------------------------------------------------------------------

    function download(target) {
        enqueue(async () => {
            const reply = await fetch(page_url(target), {cache: "no-store", credentials: "same-origin"});
            const type = reply.headers.get("Content-Type") || "";
            if (!reply.ok || type.startsWith("text/plain")) {
                note((await reply.text()).trim() || "HTTP " + reply.status);
                return;
            }
            const disposition = reply.headers.get("Content-Disposition") || "";
            const named = /filename="?([^";]+)"?/.exec(disposition);
            const url = URL.createObjectURL(await reply.blob());
            const a = document.createElement("a");
            a.href = url;
            a.download = named !== null ? named[1] : "download";
            body.appendChild(a);
            a.click();
            a.remove();
            setTimeout(() => URL.revokeObjectURL(url), 10000);
        }).catch((e) => note(e.message));
    }

    // Kind 4: a download is fetched and saved; a URL item is followed in the page's place.
    function follow(target) {
        if (tid_of(target) === c_tid_download) {
            download(target);
        } else {
            go(page_url(target));
        }
    }

    const c_tid_download = 54;

    // Kind 5: the form of the upload row sends its file; the reply is the JSON envelope.
    function upload(form) {
        const file = form.querySelector("input[type=file]");
        if (file === null || file.files.length === 0) {
            if (file !== null) {
                file.click();
            }
            return;
        }
        const data = new FormData(form);
        enqueue(async () => {
            const reply = await fetch("/?sid=" + encodeURIComponent(sid), {
                method: "POST",
                body: data,
                cache: "no-store",
                credentials: "same-origin",
            });
            const text = await reply.text();
            let parsed = null;
            try {
                parsed = JSON.parse(text);
            } catch (e) {
                note(text.trim() || "HTTP " + reply.status);
                return;
            }
            handle(parsed);
        }).catch((e) => note(e.message));
    }

    document.addEventListener("submit", (e) => {
        const form = e.target;
        if (form instanceof HTMLFormElement && form.closest(".row.upload") !== null) {
            e.preventDefault();
            if (!leaving) {
                upload(form);
            }
        }
    });

    // ---- Button sets ---------------------------------------------------------------------------

    // A button set is one choice shown as buttons: a tap selects that option.
    function choose_button(img) {
        const row = img.closest(".row.buttons");
        const bit = Number(img.dataset.bit);
        if (row === null || !Number.isInteger(bit) || bit < 0 || bit > 31 || leaving) {
            return;
        }
        const before = Array.from(row.querySelectorAll("img.option")).find((i) => i.classList.contains("selected"));
        for (const i of row.querySelectorAll("img.option")) {
            mark_option(i, i === img);
        }
        const item = "60." + row.dataset.id.split(".")[1];
        const pairs = {};
        pairs[item + ".value"] = String((2 ** bit) >>> 0);
        set(pairs).then((reply) => {
            if (reply === null) {
                return;
            }
            if (reply.status === undefined || Number(reply.status.code) === 0) {
                // A set answers no event: the row asks for its name and icon once.
                row.dataset.value = pairs[item + ".value"];
                post({get: [item + ".name", item + ".icon"]}).then(handle, () => {});
            } else {
                // Refused: the choice shown goes back, and the row says so.
                for (const i of row.querySelectorAll("img.option")) {
                    mark_option(i, i === before);
                }
                row.classList.add("refused");
                setTimeout(() => row.classList.remove("refused"), c_note_ms);
            }
        }, () => {});
    }

    function start_button_sets() {
        for (const row of document.querySelectorAll(".row.buttons")) {
            const value = Number(row.dataset.value) >>> 0;
            let marked = false;
            for (const img of row.querySelectorAll("img.option")) {
                const bit = Number(img.dataset.bit);
                const on = !marked && ((value >>> bit) & 1) === 1;
                marked = marked || on;
                mark_option(img, on);
                img.setAttribute("role", "button");
                img.tabIndex = 0;
            }
        }
    }

    document.addEventListener("click", (e) => {
        const img = e.target instanceof Element ? e.target.closest(".row.buttons img.option") : null;
        if (img !== null) {
            choose_button(img);
        }
    });

    // ---- Actions ---------------------------------------------------------------------------------

    // The action a page names: wui(kind, 't.i.p'[, 'word']).
    function wui(kind, target, word) {
        if (leaving || typeof target !== "string") {
            return; // an empty action: a box or icon that leads nowhere
        }
        switch (Number(kind)) {
        case 1:
        case 2: {
            if (!valid_target(target)) {
                return;
            }
            const key = target.split(".").slice(0, 2).join(".") + ".0";
            const pairs = {};
            pairs[key] = word !== undefined ? String(word) : "";
            set(pairs).catch(() => {});
            return;
        }
        case 3:
            open(target);
            return;
        case 4:
            if (valid_target(target)) {
                follow(target);
            }
            return;
        case 5: {
            const form = document.querySelector('form[data-action="5,\'' + CSS.escape(target) + '\'"]') ||
                         document.querySelector(".row.upload form");
            if (form !== null) {
                upload(form);
            }
            return;
        }
        default:
            return;
        }
    }

    // The first action of a nested click wins: a help button inside a row opens help, not the
    // row's input page.
    let acted = false;
    function once(kind, target, word) {
        if (acted) {
            return;
        }
        acted = true;
        setTimeout(() => {
            acted = false;
        }, 0);
        wui(kind, target, word);
    }

    // Actions as the window's data-open attribute writes them: 3,'3.16909.0'.
    function run_action_text(text) {
        const m = /^\s*(\d+)\s*,\s*'([^']*)'\s*(?:,\s*'([^']*)'\s*)?$/.exec(text || "");
        if (m !== null) {
            wui(Number(m[1]), m[2], m[3]);
        }
    }

    // Rows and boxes that act on a click can be reached with the keyboard too.
    function keyboard_reach() {
        for (const element of document.querySelectorAll("[onclick]")) {
            if (element.matches("button, a, input, select, textarea") || element.getAttribute("onclick") === "wui()") {
                continue;
            }
            element.tabIndex = 0;
            element.setAttribute("role", "button");
        }
        document.addEventListener("keydown", (e) => {
            if ((e.key === "Enter" || e.key === " ") && e.target instanceof Element &&
                e.target.getAttribute("role") === "button" && !e.target.matches("button")) {
                e.preventDefault();
                e.target.click();
            }
        });
    }

    window.wui = once;
    window.wui_core = Object.freeze({
        sid,
        post,
        set,
        command,
        open,
        handle,
    });

    // ---- Start -----------------------------------------------------------------------------------

    if (is_window && window.parent !== window) {
        // The server answered a page of this frame with a window: it no longer knows the
        // session, so the whole window starts again.
        reload_window();
        return;
    }
    // The window's hotkey bar wears the style of the page in its frame, so a style chosen on a
    // page reaches the bar at once, not at the next login.
    function follow_style() {
        const sheet = (d) =>
            Array.from(d.querySelectorAll("link[rel=stylesheet]")).find((l) =>
                /^\/style\/\d+\/style\.css$/.test(l.getAttribute("href") || ""));
        try {
            const mine = sheet(document);
            const theirs = sheet(the_window().document);
            if (mine && theirs && theirs.getAttribute("href") !== mine.getAttribute("href")) {
                theirs.setAttribute("href", mine.getAttribute("href"));
            }
        } catch (e) {
            // a window of another site: nothing to follow
        }
    }

    // A pop-up answers the keyboard as a dialog does: Enter presses OK (or its only button),
    // Escape presses Cancel (or the only button, when that merely closes it). A focused button
    // keeps Enter for itself.
    function popup_keys() {
        const buttons = () => Array.from(document.querySelectorAll("div.functions button"));
        const by_function = (id) =>
            buttons().find((b) => (b.getAttribute("onclick") || "").includes("." + id + "."));
        const only = () => (buttons().length === 1 ? buttons()[0] : undefined);
        document.addEventListener("keydown", (e) => {
            if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey) {
                return;
            }
            let button;
            if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement)) {
                button = by_function(c_function_ok) || only();
            } else if (e.key === "Escape") {
                button = by_function(c_function_cancel) || (only() === by_function(c_function_ok) ? only() : undefined);
            }
            if (button !== undefined) {
                e.preventDefault();
                button.click();
            }
        });
        window.focus();
    }

    const c_function_ok = 15001;
    const c_function_cancel = 15002;

    if (!is_window && the_window() !== window) {
        follow_style();
    }
    if (body.classList.contains("popup")) {
        popup_keys();
    }
    keyboard_reach();
    start_button_sets();
    if (is_window) {
        const f = frame();
        if (f !== null) {
            run_action_text(f.dataset.open);
        }
    } else if (info_frame) {
        refresh_info_frame();
    } else if (session_page()) {
        poll_soon();
    }
})();
