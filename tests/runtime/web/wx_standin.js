// A stand-in for the WeChat mini game's globals in a page: wx (canvas, package files, system info, touches,
// requests), WXWebAssembly and the mini game's CommonJS require. The package is the folder the test server serves;
// /__list?path=<folder> lists a folder. As in a mini game there is no XMLHttpRequest; wx.request answers on a later
// turn of the event loop. For the checks: window.corvexWx.requests lists what wx.request was asked, hold() keeps
// replies back until release(), and window.corvexWxModule is the engine's Module once corvex-wx.js has started.
(function () {
  'use strict';

  var PageRequest = window.XMLHttpRequest;
  delete window.XMLHttpRequest;

  function get(url, binary) {
    var request = new PageRequest();
    request.open('GET', url, false);
    if (binary) request.overrideMimeType('text/plain; charset=x-user-defined');
    request.send();
    if (request.status !== 200) throw new Error(url + ': ' + request.status);
    return request.responseText;
  }

  var canvases = [];
  var touchHandlers = { start: [], move: [], end: [], cancel: [] };
  window.GameGlobal = window;

  window.wx = {
    // The first canvas is the one on the screen.
    createCanvas: function () {
      var canvas = document.createElement('canvas');
      if (canvases.length === 0) {
        canvas.id = 'canvas';
        canvas.width = 400;
        canvas.height = 300;
        document.body.appendChild(canvas);
        ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
          canvas.addEventListener(type, function (event) {
            touchHandlers[type.substring(5)].forEach(function (handler) { handler(event); });
          });
        });
      }
      canvases.push(canvas);
      return canvas;
    },
    getSystemInfoSync: function () {
      return { windowWidth: 400, windowHeight: 300, pixelRatio: 1, platform: 'devtools' };
    },
    getFileSystemManager: function () {
      function list(path) { return JSON.parse(get('/__list?path=' + encodeURIComponent(path))); }
      function find(path) {
        var slash = path.lastIndexOf('/');
        var name = path.substring(slash + 1);
        return list(slash < 0 ? '.' : path.substring(0, slash)).filter(function (e) { return e.name === name; })[0];
      }
      return {
        readdirSync: function (path) { return list(path).map(function (e) { return e.name; }); },
        statSync: function (path) {
          var entry = find(path);
          if (!entry) throw new Error('no such file ' + path);
          return { isDirectory: function () { return entry.dir; }, isFile: function () { return !entry.dir; } };
        },
        readFileSync: function (path) {
          var text = get('/' + path.split('/').map(encodeURIComponent).join('/'), true);
          var bytes = new Uint8Array(text.length);
          for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
          return bytes.buffer;
        },
      };
    },
    onTouchStart: function (h) { touchHandlers.start.push(h); },
    onTouchMove: function (h) { touchHandlers.move.push(h); },
    onTouchEnd: function (h) { touchHandlers.end.push(h); },
    onTouchCancel: function (h) { touchHandlers.cancel.push(h); },
    request: function (options) {
      requests.push({ url: options.url, method: options.method, header: options.header, data: options.data });
      var answer = function () {
        var request = new PageRequest();
        request.open(options.method || 'GET', options.url, true);
        Object.keys(options.header || {}).forEach(function (name) { request.setRequestHeader(name, options.header[name]); });
        request.onload = function () {
          if (options.success) options.success({ statusCode: request.status, data: request.responseText, header: {} });
        };
        request.onerror = function () { if (options.fail) options.fail({ errMsg: 'request:fail' }); };
        request.send(options.data === undefined ? null : options.data);
      };
      setTimeout(function () { if (held) held.push(answer); else answer(); }, 0);
      return { abort: function () {} };
    },
  };

  var requests = [];
  var held = null;
  window.corvexWx = {
    requests: requests,
    hold: function () { held = held || []; },
    release: function () {
      var waiting = held || [];
      held = null;
      waiting.forEach(function (answer) { answer(); });
    },
  };

  // The mini game loads its wasm from the package by path.
  window.WXWebAssembly = {
    instantiate: function (path, imports) {
      return fetch('/' + path).then(function (r) { return r.arrayBuffer(); }).then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      });
    },
  };

  // The mini game's module loader: each file once, as a CommonJS module in sloppy mode.
  var modules = {};
  window.require = function (path) {
    var name = path.replace(/^\.\//, '');
    if (!modules[name]) {
      var module = { exports: {} };
      modules[name] = module;
      new Function('module', 'exports', 'require', get('/' + name))(module, module.exports, window.require);
      if (name === 'corvex-wx.js') {
        var start = module.exports.start;
        module.exports.start = function (onReady) { return (window.corvexWxModule = start(onReady)); };
      }
    }
    return modules[name].exports;
  };
})();
