// The graph page: polls the chart of the session's window and draws it as SVG, and sends the
// curve buttons and the scroll buttons. The chart data is an object literal, read here by a
// small parser of its own (never evaluated as script).
"use strict";

(() => {
    const c_poll_ms = 1000;
    const c_retry_ms = 5000;
    const svg_ns = "http://www.w3.org/2000/svg";
    // The drawing area of the server's picture and where it sits in the SVG.
    const c_width = 600, c_height = 300, c_left = 60, c_top = 20;
    const c_band_top = c_top + c_height + 30, c_band_row = 11;

    const chart = document.querySelector(".graph-chart");
    const svg = chart !== null ? chart.querySelector("svg.chart") : null;
    const curves = document.querySelector(".graph-curves");
    const period = document.querySelector(".graph-scroll .period");
    if (chart === null || svg === null) {
        return;
    }
    const key = chart.dataset.graph;

    // ---- The literal: ({type:1,comment:["a","b","c"],grid:{x:[[0,"10:00"]]},data:{y:[[5,,7]]}})

    function parse_literal(text) {
        let at = 0;
        const fail = () => {
            throw new Error("graph data at " + at);
        };
        const skip = () => {
            while (at < text.length && /\s/.test(text[at])) {
                at++;
            }
        };
        const expect = (c) => {
            skip();
            if (text[at] !== c) {
                fail();
            }
            at++;
        };
        function value() {
            skip();
            const c = text[at];
            if (c === "{") {
                return object();
            }
            if (c === "[") {
                return array();
            }
            if (c === '"') {
                return string();
            }
            const m = /^-?\d+(\.\d+)?/.exec(text.slice(at));
            if (m === null) {
                fail();
            }
            at += m[0].length;
            return Number(m[0]);
        }
        function string() {
            at++;
            let out = "";
            while (at < text.length && text[at] !== '"') {
                if (text[at] === "\\") {
                    at++;
                }
                out += text[at++];
            }
            expect('"');
            return out;
        }
        function array() {
            at++;
            const out = [];
            skip();
            if (text[at] === "]") {
                at++;
                return out;
            }
            for (;;) {
                skip();
                // An empty slot (",,") is a point without a value.
                out.push(text[at] === "," || text[at] === "]" ? null : value());
                skip();
                if (text[at] === "]") {
                    at++;
                    return out;
                }
                expect(",");
            }
        }
        function object() {
            at++;
            const out = {};
            skip();
            if (text[at] === "}") {
                at++;
                return out;
            }
            for (;;) {
                skip();
                const m = /^[A-Za-z_]\w*/.exec(text.slice(at));
                if (m === null) {
                    fail();
                }
                at += m[0].length;
                expect(":");
                out[m[0]] = value();
                skip();
                if (text[at] === "}") {
                    at++;
                    return out;
                }
                expect(",");
            }
        }
        expect("(");
        const result = value();
        expect(")");
        return result;
    }

    // ---- Drawing ------------------------------------------------------------------------------

    function el(name, attrs, text) {
        const e = document.createElementNS(svg_ns, name);
        for (const [k, v] of Object.entries(attrs)) {
            e.setAttribute(k, String(v));
        }
        if (text !== undefined) {
            e.textContent = text;
        }
        svg.appendChild(e);
        return e;
    }

    const list = (x) => (Array.isArray(x) ? x : []);
    const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : null);
    // Picture positions count from the bottom; the SVG's from the top.
    const px = (x) => c_left + x;
    const py = (y) => c_top + c_height - y;

    function path_of(xs, ys) {
        let d = "";
        let pen = false;
        for (let k = 0; k < xs.length; k++) {
            const x = num(xs[k]), y = num(ys[k]);
            if (x === null || x < 0 || y === null || y < 0) {
                pen = false; // a gap in the data is a gap in the curve
                continue;
            }
            d += (pen ? "L" : "M") + px(x) + "," + py(Math.min(y, c_height)) + " ";
            pen = true;
        }
        return d.trim();
    }

    // The chart of g; an empty frame when g is null or holds no points.
    function draw(g) {
        svg.replaceChildren();
        const grid = g !== null && typeof g.grid === "object" ? g.grid : {};
        const data = g !== null && typeof g.data === "object" ? g.data : {};
        const colours = list(g !== null ? g.color : []);
        const comment = list(g !== null ? g.comment : []);
        const type = g !== null ? num(g.type) || 0 : 0;
        el("rect", {class: "frame", x: c_left, y: c_top, width: c_width, height: c_height});
        for (const t of list(grid.x)) {
            const x = num(t[0]);
            if (x === null || x < 0 || x > c_width) {
                continue;
            }
            el("line", {class: "grid", x1: px(x), y1: c_top, x2: px(x), y2: c_top + c_height});
            el("text", {class: "tick x", x: px(x), y: c_top + c_height + 18}, String(t[1] || ""));
        }
        for (const t of list(grid.y)) {
            const y = num(t[0]);
            if (y === null || y < 0 || y > c_height) {
                continue;
            }
            el("line", {class: "grid", x1: c_left, y1: py(y), x2: c_left + c_width, y2: py(y)});
            el("text", {class: "tick y1 " + (colours[0] || ""), x: c_left - 6, y: py(y) + 5}, String(t[1] || ""));
            if (type === 2) {
                el("text", {class: "tick y2 " + (colours[1] || ""), x: c_left + c_width + 6, y: py(y) + 5},
                   String(t[2] || ""));
            }
        }
        const xs = list(data.x);
        const ys = list(data.y).map(list);
        if (xs.length === 0) {
            el("text", {class: "empty", x: c_left + c_width / 2, y: c_top + c_height / 2}, "–");
        }
        if (type === 1) {
            // One curve: its alarm limits as lines, then the value on top.
            for (const s of [1, 2]) {
                const d = path_of(xs, ys[s] || []);
                if (d !== "") {
                    el("path", {class: "limit " + (colours[2] || ""), d});
                }
            }
        }
        for (let s = 0; s < (type === 2 ? 2 : 1); s++) {
            const d = path_of(xs, ys[s] || []);
            if (d !== "") {
                el("path", {class: "curve c" + (s + 1) + " " + (colours[s] || ""), d});
            }
        }
        // The alarm band: one row per mask, marked where the point's bits hold it.
        const zs = list(data.z);
        list(grid.z).forEach((band, row) => {
            const mask = num(band[0]);
            if (mask === null || mask < 0) {
                return;
            }
            const y = c_band_top + row * c_band_row;
            el("text", {class: "band-label", x: c_left - 6, y: y + 9}, String(band[1] || ""));
            for (let k = 0; k < xs.length; k++) {
                const x = num(xs[k]), z = num(zs[k]);
                if (x === null || x < 0 || z === null || z < 0 || (z & mask) === 0) {
                    continue;
                }
                const next = k + 1 < xs.length && num(xs[k + 1]) !== null ? num(xs[k + 1]) : c_width;
                el("rect", {class: "band " + (colours[3] || ""), x: px(x), y, width: Math.max(1, next - x),
                            height: c_band_row - 2});
            }
        });
        el("text", {class: "comment left", x: c_left, y: c_top - 5}, String(comment[0] || ""));
        el("text", {class: "comment right", x: c_left + c_width, y: c_top - 5}, String(comment[2] || ""));
        if (period !== null) {
            period.textContent = String(comment[1] || "");
        }
        svg.dataset.points = String(xs.length);
    }

    // ---- Polling and buttons -----------------------------------------------------------------------

    let timer = 0;

    function core() {
        return window.wui_core;
    }

    async function poll() {
        clearTimeout(timer);
        let next = c_poll_ms;
        try {
            const reply = await core().post({get: [key]});
            const text = reply !== null && reply.data !== undefined ? reply.data[key] : undefined;
            if (typeof text === "string") {
                let g = null;
                try {
                    g = parse_literal(text);
                } catch (e) {
                    g = null;
                }
                draw(g);
            }
            core().handle(reply);
        } catch (e) {
            next = c_retry_ms;
        }
        if (!document.hidden) {
            timer = setTimeout(poll, next);
        }
    }

    function send(pairs) {
        return core().set(pairs).then(poll, () => {});
    }

    // The curve buttons: at most two selected, never none; the newest choice wins.
    let state = Number(curves !== null ? curves.dataset.state : 0) || 0;
    const order = [];
    function mark_buttons() {
        if (curves === null) {
            return;
        }
        for (const b of curves.querySelectorAll("button.option")) {
            const on = (state & (1 << Number(b.dataset.index))) !== 0;
            b.classList.toggle("selected", on);
            b.setAttribute("aria-pressed", on ? "true" : "false");
        }
    }
    for (let i = 0; i < 16; i++) {
        if (state & (1 << i)) {
            order.push(i);
        }
    }
    if (curves !== null) {
        curves.addEventListener("click", (e) => {
            const b = e.target instanceof Element ? e.target.closest("button.option") : null;
            if (b === null) {
                return;
            }
            const i = Number(b.dataset.index);
            const at = order.indexOf(i);
            if (at >= 0) {
                if (order.length === 1) {
                    return;
                }
                order.splice(at, 1);
            } else {
                order.push(i);
                if (order.length > 2) {
                    order.shift();
                }
            }
            state = order.reduce((bits, n) => bits | (1 << n), 0);
            mark_buttons();
            const pairs = {};
            pairs[curves.dataset.stateKey] = String(state);
            send(pairs);
        });
    }
    mark_buttons();

    for (const b of document.querySelectorAll(".graph-scroll button[data-scroll]")) {
        const m = /^'([^']+)','(\d)'$/.exec(b.dataset.scroll || "");
        if (m === null) {
            continue;
        }
        b.addEventListener("click", () => {
            const pairs = {};
            pairs[m[1]] = m[2];
            send(pairs);
        });
    }

    document.addEventListener("visibilitychange", () => {
        if (!document.hidden) {
            poll();
        } else {
            clearTimeout(timer);
        }
    });

    window.graph_parse_literal = parse_literal;
    draw(null);
    poll();
})();
