// JavaScript half of the V8 API stand-in (runtime/web/shim): class functions,
// the call glue between script and native callbacks, pending exceptions and
// weak handles.
mergeInto(LibraryManager.library, {
  $CorvexShim__deps: ['$Emval', '_emval_decref'],
  $CorvexShim: {
    BRAND: null,      // symbols, made at start-up (a library object holds no symbols)
    FIELD: null,
    ACCESSORS: null,
    MAX: 16,
    scratch: 0,  // slot records: tag i32, handle i32, brand i32, pad, number f64, native i32, pad (32 bytes)
    result: 0,   // one slot record
    pending: null,  // {v: value} thrown by native code, thrown by the glue when the call returns
    thrown: null,   // {v: value, stack} of the last value the glue threw
    registry: null,

    // Writes value v into slot record i.
    put: function(i, v) {
      var base = CorvexShim.scratch + i * 32;
      var t = typeof v, tag, num = 0, handle = 0, brand = 0, nat = 0;
      if (t === 'number') { tag = 3; num = v; }
      else if (t === 'boolean') { tag = 2; num = v ? 1 : 0; }
      else if (v === undefined) { tag = 0; }
      else if (v === null) { tag = 1; }
      else {
        tag = t === 'string' ? 4 : t === 'function' ? 6 : t === 'object' ? 5 : 7;
        handle = Emval.toHandle(v);
        if (tag === 5 || tag === 6) { brand = v[CorvexShim.BRAND] | 0; nat = v[CorvexShim.FIELD] | 0; }
      }
      HEAP32[base >> 2] = tag;
      HEAP32[(base >> 2) + 1] = handle;
      HEAP32[(base >> 2) + 2] = brand;
      HEAPF64[(base + 16) >> 3] = num;
      HEAP32[(base >> 2) + 6] = nat;
    },

    // The value of a slot record; a handle in it is released.
    take: function(base) {
      var tag = HEAP32[base >> 2];
      switch (tag) {
        case 0: return undefined;
        case 1: return null;
        case 2: return HEAPF64[(base + 16) >> 3] !== 0;
        case 3: return HEAPF64[(base + 16) >> 3];
        case 4: case 5: case 6: case 7: {
          var h = HEAP32[(base >> 2) + 1];
          var v = Emval.toValue(h);
          __emval_decref(h);
          return v;
        }
        default: return undefined;
      }
    },

    invoke: function(cb, data, self, constructing, args) {
      var n = args.length, m = n < CorvexShim.MAX ? n : CorvexShim.MAX;
      CorvexShim.put(0, self);
      for (var i = 0; i < m; i++) CorvexShim.put(i + 1, args[i]);
      _corvex_shim_invoke(cb, data, n, constructing ? 1 : 0);
      return CorvexShim.finish();
    },

    access: function(fn, self, isSet, value) {
      CorvexShim.put(0, self);
      CorvexShim.put(1, value);
      _corvex_shim_access(fn, isSet ? 1 : 0);
      return CorvexShim.finish();
    },

    // After a call into the engine: its result, or the exception it threw.
    finish: function() {
      var r = CorvexShim.take(CorvexShim.result);
      if (CorvexShim.pending !== null) {
        var e = CorvexShim.pending.v;
        CorvexShim.pending = null;
        // Where the script called the engine, for a thrown value that has no stack of its own (a string).
        CorvexShim.thrown = {v: e, stack: new Error().stack};
        throw e;
      }
      return r;
    },

    // Marks obj as an object of the class fn and gives it the class's accessors.
    brand: function(obj, fn) {
      Object.defineProperty(obj, CorvexShim.BRAND, {value: fn[CorvexShim.BRAND]});
      Object.defineProperty(obj, CorvexShim.FIELD, {value: 0, writable: true});
      var list = fn[CorvexShim.ACCESSORS];
      // Later accessors are listed first, as V8 lists template accessors.
      for (var i = list.length - 1; i >= 0; i--) {
        (function(a) {
          Object.defineProperty(obj, a.name, {
            enumerable: true,
            get: function() { return CorvexShim.access(a.getter, this, false, undefined); },
            set: a.setter ? function(v) { CorvexShim.access(a.setter, this, true, v); } : undefined
          });
        })(list[i]);
      }
    },
  },

  corvex_shim_init__deps: ['$CorvexShim'],
  corvex_shim_init: function(scratch, result) {
    CorvexShim.BRAND = Symbol('corvex.class');
    CorvexShim.FIELD = Symbol('corvex.native');
    CorvexShim.ACCESSORS = Symbol('corvex.accessors');
    CorvexShim.scratch = scratch;
    CorvexShim.result = result;
    if (typeof FinalizationRegistry !== 'undefined') {
      CorvexShim.registry = new FinalizationRegistry(function(w) {
        _corvex_shim_weak(w[0], w[1], w[2]);
      });
    }
  },

  corvex_shim_module__deps: ['$Emval'],
  corvex_shim_module: function() {
    return Emval.toHandle(Module);
  },

  corvex_shim_make_function__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_make_function: function(namePtr, id, cb, data) {
    var name = UTF8ToString(namePtr);
    var fn = function() {
      var constructing = new.target !== undefined;
      if (constructing && id) CorvexShim.brand(this, fn);
      return CorvexShim.invoke(cb, data, this, constructing, arguments);
    };
    Object.defineProperty(fn, 'name', {value: name});
    fn[CorvexShim.BRAND] = id;
    fn[CorvexShim.ACCESSORS] = [];
    return Emval.toHandle(fn);
  },

  corvex_shim_add_accessor__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_add_accessor: function(fnHandle, nameHandle, getter, setter) {
    Emval.toValue(fnHandle)[CorvexShim.ACCESSORS].push(
      {name: Emval.toValue(nameHandle), getter: getter, setter: setter});
  },

  corvex_shim_new_instance__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_new_instance: function(fnHandle) {
    var fn = Emval.toValue(fnHandle);
    var obj = Object.create(fn.prototype);
    CorvexShim.brand(obj, fn);
    return Emval.toHandle(obj);
  },

  // Constructs or calls fn with the slot records at argv; the result goes to the
  // result record. An exception becomes the pending one and 0 is returned.
  corvex_shim_call__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_call: function(fnHandle, recvPtr, argv, argc, construct) {
    var fn = Emval.toValue(fnHandle);
    var args = [];
    for (var i = 0; i < argc; i++) args.push(CorvexShim.take(argv + i * 32));
    var recv = construct ? undefined : CorvexShim.take(recvPtr);
    try {
      var r = construct ? Reflect.construct(fn, args) : fn.apply(recv, args);
      CorvexShim.put(0, r);
      return 1;
    } catch (e) {
      CorvexShim.pending = {v: e};
      return 0;
    }
  },

  corvex_shim_throw__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_throw: function(handle) {
    CorvexShim.pending = {v: Emval.toValue(handle)};
  },

  corvex_shim_has_pending__deps: ['$CorvexShim'],
  corvex_shim_has_pending: function() {
    return CorvexShim.pending !== null ? 1 : 0;
  },

  corvex_shim_pending__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_pending: function() {
    return Emval.toHandle(CorvexShim.pending !== null ? CorvexShim.pending.v : undefined);
  },

  corvex_shim_clear_pending__deps: ['$CorvexShim'],
  corvex_shim_clear_pending: function() {
    CorvexShim.pending = null;
  },

  corvex_shim_brand__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_brand: function(handle, nativePtr) {
    var v = Emval.toValue(handle);
    if (v === null || (typeof v !== 'object' && typeof v !== 'function')) return 0;
    HEAP32[nativePtr >> 2] = v[CorvexShim.FIELD] | 0;
    return v[CorvexShim.BRAND] | 0;
  },

  corvex_shim_set_field__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_set_field: function(handle, value) {
    var v = Emval.toValue(handle);
    if (Object.prototype.hasOwnProperty.call(v, CorvexShim.FIELD)) v[CorvexShim.FIELD] = value;
  },

  // UTF-8 text of the value's string conversion in a malloc'd buffer, its
  // length at lengthPtr; 0 when the conversion throws. Lone surrogates become
  // U+FFFD, as V8 writes them.
  corvex_shim_utf8__deps: ['$Emval', 'malloc'],
  corvex_shim_utf8: function(slotPtr, lengthPtr) {
    var tag = HEAP32[slotPtr >> 2], v;
    if (tag === 0) v = undefined;
    else if (tag === 1) v = null;
    else if (tag === 2) v = HEAPF64[(slotPtr + 16) >> 3] !== 0;
    else if (tag === 3) v = HEAPF64[(slotPtr + 16) >> 3];
    else v = Emval.toValue(HEAP32[(slotPtr >> 2) + 1]);
    var s;
    try {
      if (typeof v === 'symbol') throw new TypeError('Cannot convert a Symbol value to a string');
      s = String(v);
    } catch (e) {
      return 0;
    }
    if (/[\uD800-\uDFFF]/.test(s)) {
      s = s.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
                    function(m, p) { return p === undefined ? '\uFFFD' : p + '\uFFFD'; });
    }
    var size = lengthBytesUTF8(s);
    var buf = _malloc(size + 1);
    stringToUTF8(s, buf, size + 1);
    HEAP32[lengthPtr >> 2] = size;
    return buf;
  },

  corvex_shim_string__deps: ['$Emval'],
  corvex_shim_string: function(ptr, length) {
    return Emval.toHandle(UTF8ToString(ptr, length));
  },

  corvex_shim_number_value__deps: ['$Emval', '$CorvexShim'],
  corvex_shim_number_value: function(handle, outPtr) {
    try {
      HEAPF64[outPtr >> 3] = Number(Emval.toValue(handle));
      return 1;
    } catch (e) {
      CorvexShim.pending = {v: e};
      return 0;
    }
  },

  // The project's files in the page's script "runjs.js": runJS.lines holds [first, end, name] each, in its own line
  // numbers, end excluded.
  $CorvexLines__deps: ['$CorvexShim'],
  $CorvexLines: {
    // A position in runjs.js as stacks give it (a library object holds no regular expressions: its source).
    frame: '(?:[^\\s()]*\\/)?runjs\\.js(?:\\?[^:\\s()]*)?:(\\d+):(\\d+)',
    // "<file>:<line>" of a line of runjs.js, or null when no project file holds it. `files`: the table, when not
    // runJS.lines.
    name: function(line, files) {
      if (!Array.isArray(files)) files = typeof runJS === 'function' && Array.isArray(runJS.lines) ? runJS.lines : [];
      for (var i = 0; i < files.length; i++) {
        var file = files[i];
        if (Array.isArray(file) && line >= file[0] && line < file[1]) return String(file[2]) + ':' + (line - file[0] + 1);
      }
      return null;
    },
    stack: function(error) {
      try {
        if (error !== null && typeof error === 'object' && typeof error.stack === 'string') return error.stack;
      } catch (e) {
        return '';
      }
      var thrown = CorvexShim.thrown;
      return thrown && thrown.v === error ? thrown.stack : '';
    },
    // The innermost frame of an error's stack that lies in a project file: {where: "<file>:<line>", line, column}
    // (line and column in runjs.js), or null.
    site: function(error) {
      var stack = CorvexLines.stack(error);
      var frame = new RegExp(CorvexLines.frame, 'g');
      for (var match; (match = frame.exec(stack)) !== null;) {
        var where = CorvexLines.name(Number(match[1]));
        if (where) return {where: where, line: Number(match[1]), column: Number(match[2])};
      }
      return null;
    },
    // "<file>:<line>" of the innermost frame of an error's stack that lies in a project file, or null.
    position: function(error) {
      var site = CorvexLines.site(error);
      return site ? site.where : null;
    },
    // The text of a line of runjs.js, which begins with runJS itself; null when runJS does not hold it.
    sourceLine: function(line) {
      if (typeof runJS !== 'function') return null;
      var lines = Function.prototype.toString.call(runJS).split(/\r\n|[\n\r\u2028\u2029]/);
      return line >= 1 && line <= lines.length ? lines[line - 1] : null;
    },
    // An exception of the game's top level as the desktop prints it: "<file>:<line>: Uncaught <error>", the source
    // line with the place marked, then the stack's frames at the project's files and lines. Frames of the page's own
    // scripts (the engine, the page's loader) are left out: the desktop has none.
    // `place`: {line, column} in runjs.js where the browser saw it thrown, for a value whose stack tells nothing (one
    // that is not an Error).
    uncaught: function(error, place) {
      var text;
      try { text = String(error); } catch (e) { text = '<exception>'; }
      var site = CorvexLines.site(error);
      var where = !site && place ? CorvexLines.name(place.line) : null;
      if (where) site = {where: where, line: place.line, column: place.column};
      var out = [(site ? site.where + ': ' : '') + 'Uncaught ' + text];
      var source = site ? CorvexLines.sourceLine(site.line) : null;
      if (source !== null) {
        out.push(source);
        // V8 places a thrown error at its throw statement; the stack, where the error was made.
        var column = site.column - 1;
        var thrown = /throw\s+$/.exec(source.slice(0, column));
        if (thrown) column = thrown.index;
        if (column >= 0) out.push(new Array(column + 1).join(' ') + '^');
      }
      var frames = CorvexLines.projectFrames(error);
      // Such a value has no stack: the place it was thrown at is its one frame.
      if (where && !frames.length) frames = ['    at ' + where + ':' + place.column];
      return out.concat(frames).join('\n');
    },
    // The marks under a line of source at a syntax error found at column (from 1): the token there, or nothing where
    // the line has none.
    tokenMarks: function(source, column) {
      var token = /[\w$\\\u0080-\uffff]+|'(?:[^'\\]|\\.)*'?|"(?:[^"\\]|\\.)*"?|`(?:[^`\\]|\\.)*`?|>>>=|\.\.\.|[=!]==|\*\*=|<<=|>>>?=?|[&|?]{2}=?|\?\.|=>|[-+*/%&|^<>!=]=|\+\+|--|\*\*|<<|[^\s]/y;
      token.lastIndex = column - 1;
      var found = column >= 1 ? token.exec(source) : null;
      return found ? new Array(column).join(' ') + new Array(found[0].length + 1).join('^') : null;
    },
    // The stack's frames that lie in project files, named by file and line (the engine's glue and the built-ins have
    // no frames on the desktop).
    projectFrames: function(error) {
      var frames = CorvexLines.stack(error).split('\n').filter(function(line) { return /^\s+at /.test(line); });
      var out = [];
      frames.forEach(function(line) {
        var named = line.replace(new RegExp(CorvexLines.frame, 'g'), function(all, number, column) {
          var at = CorvexLines.name(Number(number));
          return at ? at + ':' + column : all;
        });
        // The project's top level runs inside runJS; the desktop names no function there.
        if (named !== line) out.push(named.replace(/^(\s+at )runJS \((.*)\)$/, '$1$2'));
      });
      return out;
    },
  },

  // "<file>:<line>" of the innermost frame of an error's stack that lies in a project file, as a new C string (0 when
  // none does).
  corvex_project_position__deps: ['$Emval', '$CorvexLines'],
  corvex_project_position: function(handle) {
    var text = CorvexLines.position(Emval.toValue(handle));
    if (!text) return 0;
    var size = lengthBytesUTF8(text);
    var buf = _malloc(size + 1);
    stringToUTF8(text, buf, size + 1);
    return buf;
  },

  corvex_shim_register_weak__deps: ['$CorvexShim', '$Emval'],
  corvex_shim_register_weak: function(handle, trampoline, callback, parameter) {
    if (CorvexShim.registry) CorvexShim.registry.register(Emval.toValue(handle), [trampoline, callback, parameter]);
  },
});

// HTTP and Socket.IO transports of the browser build.
mergeInto(LibraryManager.library, {
  // 1 when the host gives Module.corvexRequest (the mini game): requests are
  // then answered only on a later turn of its event loop, never while a call
  // waits.
  corvex_http_async: function() {
    return typeof Module['corvexRequest'] === 'function' ? 1 : 0;
  },

  // Sends a request through Module.corvexRequest({method, url, header, body},
  // answer(status, text)). For id != 0 the body for status 200 ('' otherwise)
  // goes to corvex_http_done(id, ...) once, always after this has returned.
  corvex_http_start__deps: ['malloc', 'free'],
  corvex_http_start: function(id, isPost, urlPtr, bodyPtr, bodyLength) {
    var request = {
      method: isPost ? 'POST' : 'GET',
      url: UTF8ToString(urlPtr),
      header: isPost ? {'content-type': 'application/json'} : {},
      body: isPost ? UTF8ToString(bodyPtr, bodyLength) : undefined,
    };
    var starting = true, answered = false;
    var deliver = function(text) {
      if (!id) return;
      var size = lengthBytesUTF8(text);
      var buf = _malloc(size + 1);
      stringToUTF8(text, buf, size + 1);
      try { _corvex_http_done(id, buf, size); } finally { _free(buf); }
    };
    var answer = function(status, text) {
      if (answered) return;
      answered = true;
      text = status === 200 && typeof text === 'string' ? text : '';
      if (starting) setTimeout(function() { deliver(text); }, 0);
      else deliver(text);
    };
    try {
      Module['corvexRequest'](request, answer);
    } catch (e) {
      answer(0, '');
    }
    starting = false;
  },

  // The body for status 200 as UTF-8 in a malloc'd buffer (length at lengthPtr), else 0.
  corvex_http_request__deps: ['malloc'],
  corvex_http_request: function(isPost, urlPtr, bodyPtr, bodyLength, lengthPtr) {
    var text;
    try {
      var xhr = new XMLHttpRequest();
      xhr.open(isPost ? 'POST' : 'GET', UTF8ToString(urlPtr), false);
      if (isPost) xhr.setRequestHeader('content-type', 'application/json');
      xhr.send(isPost ? UTF8ToString(bodyPtr, bodyLength) : null);
      if (xhr.status !== 200) return 0;
      text = xhr.responseText;
    } catch (e) {
      return 0;
    }
    var size = lengthBytesUTF8(text);
    var buf = _malloc(size + 1);
    stringToUTF8(text, buf, size + 1);
    HEAP32[lengthPtr >> 2] = size;
    return buf;
  },

  $CorvexSio: {
    clients: {},
    // The text with U+FFFD for each lone surrogate, which UTF-8 cannot hold (JSON text carries them escaped).
    wellFormed: function(text) {
      var out = '';
      for (var i = 0; i < text.length; i++) {
        var unit = text.charCodeAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.length) {
          var next = text.charCodeAt(i + 1);
          if (next >= 0xDC00 && next <= 0xDFFF) { out += text.substr(i++, 2); continue; }
        }
        out += unit >= 0xD800 && unit <= 0xDFFF ? '\uFFFD' : text[i];
      }
      return out;
    },
    next: 1,
    // Calls the native client's event entry with strings copied into wasm memory.
    report: function(impl, kind, nsp, name, json) {
      var a = allocateUTF8(nsp || ''), b = allocateUTF8(name || ''), c = allocateUTF8(json || '');
      try { _corvex_sio_event(impl, kind, a, b, c); } finally { _free(a); _free(b); _free(c); }
    },
  },

  // Connects client impl to url with the JSON query, for the namespaces listed
  // (JSON array). Returns the connection id, 0 when no Socket.IO client is loaded.
  corvex_sio_connect__deps: ['$CorvexSio', 'free', 'malloc'],
  corvex_sio_connect: function(impl, urlPtr, queryPtr, nspsPtr, optionsPtr) {
    var io = globalThis.io;
    if (typeof io !== 'function' || !io.Manager) return 0;
    var url = UTF8ToString(urlPtr).replace(/^ws(s?):\/\//, 'http$1://');
    var opts = JSON.parse(UTF8ToString(optionsPtr));
    opts.query = JSON.parse(UTF8ToString(queryPtr));
    opts.transports = ['websocket'];
    opts.autoConnect = true;
    var manager = new io.Manager(url, opts);
    var id = CorvexSio.next++;
    var conn = {manager: manager, sockets: {}, dead: false, impl: impl};
    CorvexSio.clients[id] = conn;
    var report = function(kind, nsp, name, json) { if (!conn.dead) CorvexSio.report(impl, kind, nsp, name, json); };
    manager.on('open', function() { report(1); });
    manager.on('close', function() { report(2); });
    manager.on('reconnect_attempt', function() { report(4); });
    JSON.parse(UTF8ToString(nspsPtr)).forEach(function(nsp) {
      var socket = manager.socket(nsp === '' ? '/' : nsp);
      conn.sockets[nsp] = socket;
      socket.on('connect', function() { report(5, nsp); });
      socket.on('disconnect', function() { report(6, nsp); });
      socket.on('connect_error', function() { report(3, nsp); });
      socket.onAny(function(name) {
        var args = Array.prototype.slice.call(arguments, 1);
        var json;
        try { json = JSON.stringify(args); } catch (e) { json = '[]'; }
        report(7, nsp, CorvexSio.wellFormed(String(name)), json);
      });
      socket.connect();
    });
    return id;
  },

  corvex_sio_emit__deps: ['$CorvexSio'],
  corvex_sio_emit: function(id, nspPtr, namePtr, jsonPtr) {
    var conn = CorvexSio.clients[id];
    if (!conn) return;
    var socket = conn.sockets[UTF8ToString(nspPtr)];
    if (!socket) return;
    var args;
    try { args = JSON.parse(UTF8ToString(jsonPtr)); } catch (e) { return; }
    socket.emit.apply(socket, [UTF8ToString(namePtr)].concat(args));
  },

  corvex_sio_close__deps: ['$CorvexSio'],
  corvex_sio_close: function(id) {
    var conn = CorvexSio.clients[id];
    if (!conn) return;
    for (var nsp in conn.sockets) conn.sockets[nsp].disconnect();
    conn.manager._close ? conn.manager._close() : conn.manager.close && conn.manager.close();
  },

  corvex_sio_forget__deps: ['$CorvexSio'],
  corvex_sio_forget: function(id) {
    var conn = CorvexSio.clients[id];
    if (!conn) return;
    conn.dead = true;
    delete CorvexSio.clients[id];
  },
});

mergeInto(LibraryManager.library, {
  // What the page uses besides the script classes.
  corvex_install_page_api__deps: ['$CorvexLines', '$CorvexShim'],
  corvex_install_page_api: function() {
    // The desktop's other globals, reachable without Module as there.
    ['Window', 'Textrue', 'Resource', 'Vec2', 'Vec4'].forEach(function(name) { globalThis[name] = Module[name]; });
    Module['corvexTypeText'] = function(text) {
      for (var ch of String(text)) _corvex_type_code_point(ch.codePointAt(0));
    };
    Module['corvexEditFocused'] = function() { return _corvex_edit_focused() !== 0; };
    Module['corvexLineName'] = function(line, files) { return CorvexLines.name(Number(line), files); };
    Module['corvexTokenMarks'] = CorvexLines.tokenMarks;
    // Runs the game's script; null, or the desktop's report of an exception it threw at its top level (also
    // printed). game.run() hands the frame loop to the browser and, as on the desktop, does not come back:
    // emscripten unwinds with 'unwind'.
    Module['corvexRun'] = function(fn) {
      var thrown = null;
      if (typeof EventTarget === 'function' && typeof addEventListener === 'function') {
        // Run as an event's listener: what it throws is reported with the place it was thrown at, which a value that
        // is not an Error carries nowhere else. Nothing else sees that report.
        var caught = function(event) {
          event.preventDefault();
          event.stopImmediatePropagation();
          if (thrown) return;
          thrown = {v: event.error};
          if (/(^|\/)runjs\.js(\?|$)/.test(event.filename || ''))
            thrown.place = {line: event.lineno, column: event.colno};
        };
        var runner = new EventTarget();
        runner.addEventListener('run', function() { fn(); });
        addEventListener('error', caught, true);
        // The page's own error listeners come first: they leave this report alone while it runs.
        Module['corvexRunning'] = true;
        try {
          runner.dispatchEvent(new Event('run'));
        } finally {
          Module['corvexRunning'] = false;
          removeEventListener('error', caught, true);
        }
      } else {
        try {
          fn();
        } catch (e) {
          thrown = {v: e};
        }
      }
      if (!thrown || thrown.v === 'unwind') return null;
      var text = CorvexLines.uncaught(thrown.v, thrown.place);
      (Module['printErr'] || console.error)(text);
      return text;
    };
    Module['frames'] = 0;
    Module['corvexReady'] = true;
    if (typeof Module['onCorvexReady'] === 'function') Module['onCorvexReady']();
  },
});
