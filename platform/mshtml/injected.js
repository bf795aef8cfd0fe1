// Injected at document creation into every frame of a view's pages. Frames of trusted origins
// get window.external (the view's dispatch map) and the capture of program links and
// navigations; every other frame is left alone.
(function () {
  'use strict';
  var TOKEN = '@TOKEN@';
  var MEMBERS = @MEMBERS@;      // lower-case name -> [name, "m" method | "p" property]
  var LMS = '@LMS@';            // the LMS origin, or ''
  var PATH = '/__vx_external__';
  var PROMPT = '\u0001vx-external';
  var LOG = '\u0001vx-async';
  var logAsync = console.debug.bind(console);
  var proto = location.protocol;
  var own = proto === 'vxpkg:' || proto === 'res:';
  if (!own && !(LMS && location.origin === LMS)) {
    // other origins get no external object at all, not even the engine's own
    try { Object.defineProperty(window, 'external', {value: undefined, configurable: false, writable: false}); } catch (e) {}
    return;
  }
  if (window.__vxExternal) return;

  var leaving = false;
  var nextSid = 1;
  var held = {};  // snapshot id -> live nodes in snapshot order

  // ---- snapshots and journals ------------------------------------------------------------
  var FORMISH = {INPUT: 1, SELECT: 1, TEXTAREA: 1, BUTTON: 1, FIELDSET: 1, OBJECT: 1, OUTPUT: 1};
  // The HTML editing control: an editable frame in design mode that runs no scripts; its
  // DocumentHTML is the frame's document.
  var EDITORS = {'clsid:2d360200-fff5-11d1-8d03-00a0c959bc0a': 1, 'clsid:2d360201-fff5-11d1-8d03-00a0c959bc0a': 1};
  function hostEditor(el) {
    var f = el.ownerDocument.createElement('iframe');
    f.setAttribute('sandbox', 'allow-same-origin');
    f.className = 'vx-htmledit';
    f.style.width = el.getAttribute('width') ? el.getAttribute('width') + 'px' : '100%';
    f.style.height = el.getAttribute('height') ? el.getAttribute('height') + 'px' : '8em';
    f.style.border = '1px solid #888';
    f.style.boxSizing = 'border-box';
    el.appendChild(f);
    function write(html) {
      var d = f.contentDocument;
      d.open();
      d.write(html);
      d.close();
      d.designMode = 'on';
    }
    write('<html><body></body></html>');
    var control = {};
    Object.defineProperty(control, 'DocumentHTML', {
      get: function () { return f.contentDocument.documentElement.outerHTML; },
      set: function (v) { write(String(v)); }
    });
    Object.defineProperty(el, 'object', {get: function () { return control; }, configurable: true});
    Object.defineProperty(el, '__vxEditor', {value: control});
  }

  // Object elements naming a registered control get it as their "object".
  function bindObjects(doc) {
    var list = doc.querySelectorAll('object[classid]');
    for (var i = 0; i < list.length; i++) {
      var el = list[i];
      if (el.__vxBound) continue;
      Object.defineProperty(el, '__vxBound', {value: true});
      if (EDITORS[(el.getAttribute('classid') || '').trim().toLowerCase()]) { hostEditor(el); continue; }
      var id = send({k: 'host', c: el.getAttribute('classid'), a: []}).r;
      if (id === null || id === undefined) continue;
      Object.defineProperty(el, '__vxHost', {value: String(id)});
      (function (id) {
        Object.defineProperty(el, 'object', {get: function () { return hostProxy(id); }, configurable: true});
      })(id);
    }
  }

  // A node goes as [parent, tag, attributes, state, form, host] (trailing nulls left off), a text
  // as [parent, 3, data] and a comment as [parent, 8, data]: arrays read faster on both sides
  // than objects with keys, and the text is half as long.
  function snapshot(doc) {
    if (!leaving) bindObjects(doc);
    var sid = nextSid++;
    var nodes = [], out = [];
    var index = new Map();  // forms only: what form links name
    var late = null;        // controls whose form was not walked yet
    function walk(node, parent) {
      var i = nodes.length, type = node.nodeType;
      if (type === 1) {
        nodes.push(node);
        var t = node.tagName, s = null, f = null, h = null, a = null;
        var at = node.attributes, na = at.length;
        if (na) {
          a = new Array(2 * na);
          for (var k = 0; k < na; k++) {
            var attr = at[k];
            a[2 * k] = attr.name;
            a[2 * k + 1] = attr.value;
          }
        }
        switch (t) {
          case 'FORM': index.set(node, i); break;
          case 'INPUT': {
            var ty = node.type, ta = node.getAttribute('type');
            // the type goes only where the attribute does not give it
            s = [node.value, (node.checked ? 1 : 0) | (node.disabled ? 2 : 0)];
            if (ty !== (ta === null ? 'text' : ta.toLowerCase())) s.push(ty);
            break;
          }
          case 'TEXTAREA': case 'BUTTON': s = [node.value, node.disabled ? 2 : 0]; break;
          case 'SELECT': s = [node.selectedIndex, node.disabled ? 2 : 0]; break;
          case 'OPTION': s = [node.value, node.selected ? 1 : 0]; break;
          case 'OBJECT':
            if (node.__vxEditor) s = [node.__vxEditor.DocumentHTML];
            if (node.__vxHost) h = node.__vxHost;
            break;
        }
        if (FORMISH[t]) {
          var form = node.form;
          if (form) {
            if (index.has(form)) f = index.get(form);
            else (late || (late = [])).push(i);
          }
        }
        var e = h !== null ? [parent, t, a, s, f, h] : f !== null ? [parent, t, a, s, f]
              : s !== null ? [parent, t, a, s] : a !== null ? [parent, t, a] : [parent, t];
        out.push(e);
        if (t === 'TEMPLATE') return;
        for (var c = node.firstChild; c; c = c.nextSibling) walk(c, i);
      } else if (type === 3) {
        nodes.push(node);
        out.push([parent, 3, node.data]);
      } else if (type === 8) {
        nodes.push(node);
        out.push([parent, 8, node.data]);
      }
    }
    if (doc.documentElement) walk(doc.documentElement, -1);
    // a form named after its controls comes later in document order only for broken markup or
    // a form attribute: those links are made once every form has its index
    if (late) {
      for (var j = 0; j < late.length; j++) {
        var form = nodes[late[j]].form, e = out[late[j]];
        if (!index.has(form)) continue;
        while (e.length < 4) e.push(null);
        e[4] = index.get(form);
      }
    }
    held[sid] = nodes;
    return {v: 2, sid: sid, url: doc.URL, n: out};
  }

  function numberNew(list, made, n0) {
    for (var i = 0; i < made.length; i++) {
      (function walk(node) {
        if (node.nodeType !== 1 && node.nodeType !== 3 && node.nodeType !== 8) return;
        list[n0 + (list.__count = (list.__count || 0))] = node;
        list.__count++;
        for (var c = node.firstChild; c; c = c.nextSibling) walk(c);
      })(made[i]);
    }
    list.__count = 0;
  }

  function applyJournal(j) {
    if (!j || !held[j.sid]) return 0;
    var nodes = held[j.sid], dropped = 0;
    for (var k = 0; k < (j.ops || []).length; k++) {
      var op = j.ops[k], node = nodes[op.i];
      var tag = node ? (node.nodeType === 1 ? node.tagName : node.nodeType === 8 ? '#comment' : '#text') : null;
      var id = node && node.nodeType === 1 ? (node.getAttribute('id') || '') : '';
      if (!node || !node.isConnected || tag !== op.t || id !== op.id) { dropped++; continue; }
      try {
        switch (op.op) {
          case 'attr': node.setAttribute(op.n, op.v); break;
          case 'rmattr': node.removeAttribute(op.n); break;
          case 'value': node.value = op.v; break;
          case 'checked': node.checked = !!op.v; break;
          case 'selected': node.selected = !!op.v; break;
          case 'index': node.selectedIndex = op.v; break;
          case 'disabled': node.disabled = !!op.v; break;
          // only into the page's own editing frames, which run no scripts
          case 'edhtml': if (node.__vxEditor) node.__vxEditor.DocumentHTML = String(op.v); else dropped++; break;
          case 'html': node.innerHTML = op.v; numberNew(nodes, Array.prototype.slice.call(node.childNodes), op.n0); break;
          case 'text': node.textContent = op.v; numberNew(nodes, Array.prototype.slice.call(node.childNodes), op.n0); break;
          case 'adj':
          case 'adjtext': {
            var w = op.w.toLowerCase(), parent = w === 'beforebegin' || w === 'afterend' ? node.parentNode : node;
            var before = Array.prototype.slice.call(parent.childNodes);
            if (op.op === 'adj') node.insertAdjacentHTML(w, op.v); else node.insertAdjacentText(w, op.v);
            var made = Array.prototype.filter.call(parent.childNodes, function (c) { return before.indexOf(c) < 0; });
            numberNew(nodes, made, op.n0);
            break;
          }
          case 'remove':
            if (!op.deep) while (node.firstChild) node.parentNode.insertBefore(node.firstChild, node);
            node.parentNode.removeChild(node);
            break;
          default: dropped++;
        }
      } catch (e) { dropped++; }
    }
    delete held[j.sid];
    return dropped;
  }

  // ---- the channel -----------------------------------------------------------------------
  // A call's snapshots travel after its JSON, each as its own JSON text behind a U+0001 (which
  // JSON text never holds raw); the call names them by position, so none is escaped twice.
  var SEP = '\u0001';
  function attach(snaps, doc) {
    snaps.push(JSON.stringify(snapshot(doc)));
    return {s: snaps.length - 1};
  }
  function frame(msg, snaps) {
    var text = JSON.stringify(msg);
    for (var i = 0; i < snaps.length; i++) text += SEP + snaps[i];
    return text;
  }
  function encodeArg(v, snaps) {
    if (v === undefined) return {u: 1};
    if (v && typeof v === 'object' && v.nodeType === 9) return {doc: attach(snaps, v)};
    if (v && typeof v === 'object' && v.__vxObject) return {obj: v.__vxObject};
    // any other object reaches the program as an object it cannot look into
    if ((typeof v === 'object' && v !== null) || typeof v === 'function') return {foreign: 1};
    return v;
  }
  function decode(r) {
    if (r && typeof r === 'object' && r.obj) return hostProxy(r.obj);
    if (r && typeof r === 'object' && r.u) return undefined;
    return r;
  }
  function send(msg, snaps) {
    snaps = snaps || [];
    msg.t = TOKEN;
    var text = frame(msg, snaps);
    if (leaving) {
      // the engine refuses synchronous requests while a page goes: one way, no answer
      logAsync(LOG + text);
      return {r: {u: 1}};
    }
    // the prompt channel is the quicker road and names the caller's origin; frames whose dialogs
    // the engine refuses (sandboxed without them) use the reserved path
    var reply = window.prompt(PROMPT, text);
    if (reply === null && own) {
      // the address carries the call here, and the engine caps addresses at 2 MB: large
      // snapshots go ahead in pieces
      if (text.length > PIECE) {
        for (var k = 0; k < snaps.length; k++) {
          if (snaps[k].length <= PIECE) continue;
          var ref = sendPieces(snaps[k]);
          snaps[k] = '';
          if (msg.d && msg.d.s === k) msg.d = ref;
          for (var i = 0; i < (msg.a || []).length; i++)
            if (msg.a[i] && msg.a[i].doc && msg.a[i].doc.s === k) msg.a[i].doc = ref;
        }
        text = frame(msg, snaps);
      }
      reply = getSync(text);
    }
    if (reply === null) throw new Error('The program did not answer.');
    var r = JSON.parse(reply);
    if (r.journal) applyJournal(r.journal);
    for (var s in held) delete held[s];
    if (r.x !== undefined) throw new Error(r.x);
    return r;
  }
  var PIECE = 512 * 1024;
  function getSync(text) {
    var x = new XMLHttpRequest();
    x.open('GET', PATH + '?' + encodeURIComponent(text), false);
    x.send();
    if (x.status !== 200) throw new Error('The program did not answer (' + x.status + ').');
    return x.responseText;
  }
  // Sends a snapshot's text in pieces; the call then names them by the snapshot's id.
  function sendPieces(snapText) {
    if (snapText.length <= PIECE) return snapText;
    var sid = JSON.parse(snapText).sid, parts = [], at = 0;
    while (at < snapText.length) {
      var end = Math.min(at + PIECE, snapText.length);
      var c = snapText.charCodeAt(end - 1);
      if (end < snapText.length && c >= 0xD800 && c <= 0xDBFF) end--;  // never between a pair's halves
      parts.push(snapText.substring(at, end));
      at = end;
    }
    for (var k = 0; k < parts.length; k++)
      getSync(JSON.stringify({t: TOKEN, piece: {sid: sid, k: k, of: parts.length, text: parts[k]}}));
    return {pieces: sid};
  }

  function call(target, kind, name, args, withDoc) {
    var a = [], snaps = [];
    for (var i = 0; i < args.length; i++) a.push(encodeArg(args[i], snaps));
    var msg = {k: kind, o: target, n: name, a: a};
    if (withDoc && !leaving) msg.d = attach(snaps, document);
    return decode(send(msg, snaps).r);
  }

  function proxyFor(target, members) {
    return new Proxy({}, {
      get: function (t, key) {
        if (typeof key !== 'string') return undefined;
        if (key === '__vxObject') return target;
        var m = members ? members[key.toLowerCase()] : null;
        if (members && !m) return undefined;
        if (m && m[1] === 'p') return call(target, 'get', key, [], m[2]);
        return function () { return call(target, 'call', key, arguments, m && m[2]); };
      },
      set: function (t, key, value) { call(target, 'put', key, [value]); return true; },
      has: function (t, key) { return !members || !!members[String(key).toLowerCase()]; }
    });
  }
  var hosts = {};
  function hostProxy(id) { return hosts[id] || (hosts[id] = proxyFor(id, null)); }

  var external = proxyFor(0, MEMBERS);
  Object.defineProperty(window, 'external', {value: external, configurable: false, writable: false});
  Object.defineProperty(window, '__vxExternal', {value: true});

  window.addEventListener('pagehide', function () { leaving = true; }, true);
  document.addEventListener('DOMContentLoaded', function () { bindObjects(document); }, true);
  window.addEventListener('beforeunload', function () { }, true);

  // ---- leaving the page ------------------------------------------------------------------
  // A link click or form submit asks the program first, with the page's inputs as they are now.
  function beforeNavigate(url, target) {
    var snaps = [];
    var r = send({k: 'nav', u: url, tf: target || '', a: [{doc: attach(snaps, document)}]}, snaps);
    return r.r === true;
  }
  document.addEventListener('click', function (ev) {
    if (ev.defaultPrevented || ev.button !== 0) return;
    var a = ev.target && ev.target.closest ? ev.target.closest('a[href], area[href]') : null;
    if (!a) return;
    var href = a.href;
    if (/^javascript:/i.test(href)) return;
    // the program's links go over as written: the URL parser would encode their arguments
    var raw = (a.getAttribute('href') || '').trim();
    if (/^vx-(vi|exec|hlp):/i.test(raw)) href = raw;
    if (!beforeNavigate(href, a.target)) { ev.preventDefault(); ev.stopImmediatePropagation(); }
  }, true);
  document.addEventListener('submit', function (ev) {
    if (ev.defaultPrevented) return;
    var f = ev.target;
    if (f && f.method && f.method.toLowerCase() === 'get' && !beforeNavigate(f.action, f.target)) {
      ev.preventDefault();
      ev.stopImmediatePropagation();
    }
  }, true);

  // For steps the program starts itself (isolated world helpers reach these through the DOM).
  Object.defineProperty(window, '__vxSnapshot', {value: function () { return JSON.stringify(snapshot(document)); }});
  Object.defineProperty(window, '__vxApply', {value: function (j) { return applyJournal(JSON.parse(j)); }});
})();
