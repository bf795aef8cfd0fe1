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
      var id = send(function () { return {msg: {k: 'host', c: el.getAttribute('classid'), a: []}}; }).r;
      if (id === null || id === undefined) continue;
      Object.defineProperty(el, '__vxHost', {value: String(id)});
      (function (id) {
        Object.defineProperty(el, 'object', {get: function () { return hostProxy(id); }, configurable: true});
      })(id);
    }
  }

  // The live state of a control as a snapshot carries it; null for other elements.
  function stateOf(node, t) {
    switch (t) {
      case 'INPUT': {
        var ty = node.type, ta = node.getAttribute('type');
        var s = [node.value, (node.checked ? 1 : 0) | (node.disabled ? 2 : 0)];
        // the type goes only where the attribute does not give it
        if (ty !== (ta === null ? 'text' : ta.toLowerCase())) s.push(ty);
        return s;
      }
      case 'TEXTAREA': case 'BUTTON': return [node.value, node.disabled ? 2 : 0];
      case 'SELECT': return [node.selectedIndex, node.disabled ? 2 : 0];
      case 'OPTION': return [node.value, node.selected ? 1 : 0];
      case 'OBJECT': return node.__vxEditor ? [node.__vxEditor.DocumentHTML] : null;
    }
    return null;
  }

  // The program keeps the last whole snapshot of this document it was sent (its base, under
  // the document's key); while no change of the tree, its attributes or its texts was seen
  // since, a call sends only the state of the base's controls, which scripts and the user
  // change without any such change.
  var DOCKEY = (Math.random().toString(36).slice(2) + Date.now().toString(36)).slice(0, 32);
  var base = null;   // {sid, nodes, controls} of the base
  var Observer = window.MutationObserver;  // as the engine made it, before any page script ran
  var changed = true, observer = null;
  var cur = null;    // the call being sent: {keyed: its own document's snapshot taken, pending}
  function treeChanged() {
    if (observer && observer.takeRecords().length) changed = true;
    return changed;
  }

  // A node goes as [parent, tag, attributes, state, form, host] (trailing nulls left off), a text
  // as [parent, 3, data] and a comment as [parent, 8, data]: arrays read faster on both sides
  // than objects with keys, and the text is half as long. ref, the call's name for the
  // snapshot, learns the document's key when the program may keep it.
  function snapshot(doc, ref) {
    if (!leaving) bindObjects(doc);
    var keyed = !!ref && !!cur && !cur.keyed && doc === document && !leaving && typeof Observer === 'function';
    if (keyed) cur.keyed = true;
    var sid = nextSid++;
    if (keyed && base && !treeChanged()) {
      var c = base.controls, st = new Array(c.length);
      for (var j = 0; j < c.length; j++) {
        var el = base.nodes[c[j]], s = stateOf(el, el.tagName) || [];
        s.unshift(c[j]);
        st[j] = s;
      }
      held[sid] = base.nodes;
      ref.dk = DOCKEY;
      ref.base = base.sid;
      return {v: 2, sid: sid, url: doc.URL, base: base.sid, st: st};
    }
    var nodes = [], out = [], controls = [];
    var index = new Map();  // forms only: what form links name
    var late = null;        // controls whose form was not walked yet
    function walk(node, parent) {
      var i = nodes.length, type = node.nodeType;
      if (type === 1) {
        nodes.push(node);
        var t = node.tagName, f = null, h = null, a = null;
        var at = node.attributes, na = at.length;
        if (na) {
          a = new Array(2 * na);
          for (var k = 0; k < na; k++) {
            var attr = at[k];
            a[2 * k] = attr.name;
            a[2 * k + 1] = attr.value;
          }
        }
        var s = stateOf(node, t);
        if (s !== null) controls.push(i);
        if (t === 'FORM') index.set(node, i);
        else if (t === 'OBJECT' && node.__vxHost) h = node.__vxHost;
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
    if (keyed) {
      if (!observer) {
        observer = new Observer(function () { changed = true; });
        observer.observe(doc, {subtree: true, childList: true, attributes: true, characterData: true});
      }
      // nothing changed the tree while it was walked
      observer.takeRecords();
      changed = false;
      cur.pending = {sid: sid, nodes: nodes, controls: controls};
      ref.dk = DOCKEY;
      ref.sid = sid;
    }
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
    var ref = {s: snaps.length};
    snaps.push(JSON.stringify(snapshot(doc, ref)));
    return ref;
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
  // make gives the call's message and the texts of its snapshots; the reply and the whole
  // snapshot of this document the call carries, if any.
  function exchange(make) {
    var outer = cur, state = cur = {keyed: false, pending: null}, m;
    try { m = make(); } finally { cur = outer; }
    var msg = m.msg, snaps = m.snaps || [];
    msg.t = TOKEN;
    var text = frame(msg, snaps);
    if (leaving) {
      // the engine refuses synchronous requests while a page goes: one way, no answer
      logAsync(LOG + text);
      return {r: {r: {u: 1}}, pending: null};
    }
    // the prompt channel is the quicker road and names the caller's origin; frames whose
    // dialogs the engine refuses (sandboxed without them) use the reserved path
    var reply = window.prompt(PROMPT, text);
    if (reply === null && own) {
      // the address carries the call here, and the engine caps addresses at 2 MB: large
      // snapshots go ahead in pieces
      if (text.length > PIECE) {
        var refs = [msg.d];
        for (var i = 0; i < (msg.a || []).length; i++) if (msg.a[i] && msg.a[i].doc) refs.push(msg.a[i].doc);
        for (var k = 0; k < snaps.length; k++) {
          if (snaps[k].length <= PIECE) continue;
          var sent = sendPieces(snaps[k]);
          snaps[k] = '';
          for (var i = 0; i < refs.length; i++) {
            if (!refs[i] || refs[i].s !== k) continue;
            // the reference keeps what it says about the document's base
            delete refs[i].s;
            refs[i].pieces = sent.pieces;
          }
        }
        text = frame(msg, snaps);
      }
      reply = getSync(text);
    }
    if (reply === null) throw new Error('The program did not answer.');
    return {r: JSON.parse(reply), pending: state.pending};
  }
  function send(make) {
    var x = exchange(make);
    if (x.r.resend) {
      // the program no longer holds this document's base: once more, whole
      base = null;
      for (var s in held) delete held[s];
      x = exchange(make);
      if (x.r.resend) throw new Error('The program did not answer.');
    }
    var r = x.r;
    if (r.journal) applyJournal(r.journal);
    for (var s in held) delete held[s];
    // the base is what the program kept, as long as the journal left the tree as it was
    if (x.pending) base = r.kept === x.pending.sid && !treeChanged() ? x.pending : null;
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
    return decode(send(function () {
      var a = [], snaps = [];
      for (var i = 0; i < args.length; i++) a.push(encodeArg(args[i], snaps));
      var msg = {k: kind, o: target, n: name, a: a};
      if (withDoc && !leaving) msg.d = attach(snaps, document);
      return {msg: msg, snaps: snaps};
    }).r);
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
    var r = send(function () {
      var snaps = [];
      return {msg: {k: 'nav', u: url, tf: target || '', a: [{doc: attach(snaps, document)}]}, snaps: snaps};
    });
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
