// Starts the exported game: loads the browser build of the engine ("corvex.js" + "corvex.wasm", which defines the
// global Module; "socket.io.min.js" before it, the Socket.IO client it uses) and, at the same time, every data file that "assets.txt" lists; writes the files into the engine's
// file system under /Data, then runs runJS() from "runjs.js". The line under the canvas shows the progress; a file or
// script that cannot be loaded is named there and in the console, and the game does not start.
// window.corvexPage tells how far the page got: state "loading", "running" or "failed".
(function () {
  'use strict';

  var statusLine = document.getElementById('status');
  var canvas = document.getElementById('canvas');
  var page = (window.corvexPage = { state: 'loading', loaded: 0, total: 0, errors: [] });

  function say(text) {
    if (page.state !== 'failed') statusLine.textContent = text;
  }

  // `printed`: the console has the text already.
  function fail(text, printed) {
    if (!printed) console.error(text);
    page.errors.push(text);
    page.state = 'failed';
    statusLine.className = 'error';
    statusLine.textContent = page.errors.join('\n');
  }

  // A script error after the start is shown, but the game goes on (the engine keeps its frame loop running).
  function report(error) {
    var text = error && error.stack ? String(error.stack) : String(error);
    console.error(text);
    page.errors.push(text);
    statusLine.className = 'error';
    statusLine.textContent = text;
  }

  // A compile error of the game's script, named once its line table is read.
  var scriptCompileError = null;
  window.addEventListener('error', function (event) {
    if (window.Module && Module.corvexRunning) return;  // the engine reports the game's top level
    if (page.state === 'loading' && /(^|\/)runjs\.js(\?|$)/.test(event.filename || '')) {
      scriptCompileError = event;
      return;
    }
    report(event.error || event.message);
  });

  // A compile error of runjs.js as the desktop prints it: "<file>:<line>: Uncaught <error>", the source line and the
  // failing token marked. The script did not run, so its text and the line table at its end are read from the file.
  function nameCompileError(event) {
    var message = 'Uncaught ' + String(event.message || 'SyntaxError').replace(/^Uncaught /, '');
    var unnamed = 'runjs.js:' + event.lineno + ': ' + message;
    return fetch('runjs.js')
      .then(function (response) { return response.text(); })
      .then(function (text) {
        var marker = '\nrunJS.lines = ';
        var at = text.lastIndexOf(marker);
        if (at < 0) return unnamed;
        var files = JSON.parse(text.slice(at + marker.length).replace(/;\s*$/, ''));
        var where = Module.corvexLineName(event.lineno, files);
        if (!where) return unnamed;
        var source = text.split(/\r\n|[\n\r\u2028\u2029]/)[event.lineno - 1];
        var marks = source === undefined ? null : Module.corvexTokenMarks(source, event.colno);
        return [where + ': ' + message].concat(source === undefined ? [] : [source], marks ? [marks] : []).join('\n');
      })
      .catch(function () { return unnamed; });
  }

  // The Android package sets FORCED_ORIENTATION in the page's head.
  if (typeof FORCED_ORIENTATION === 'string' && screen.orientation && screen.orientation.lock)
    screen.orientation.lock(FORCED_ORIENTATION).catch(function () {});

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = function () { reject(new Error(src + ' could not be loaded')); };
      document.body.appendChild(script);
    });
  }

  // A listed path stays inside the export: relative, and no segment empty, "." or "..".
  function insideExport(path) {
    return path.split('/').every(function (segment) {
      return segment.length > 0 && segment !== '.' && segment !== '..';
    });
  }

  function urlOf(path) {
    return path.split('/').map(encodeURIComponent).join('/');
  }

  // "assets.txt" is absent when the project has no resources.
  function assetList() {
    return fetch('assets.txt', { cache: 'no-cache' }).then(
      function (response) {
        if (response.status === 404) return [];
        if (!response.ok) throw new Error('assets.txt could not be loaded (' + response.status + ' ' + response.statusText + ')');
        return response.text().then(function (text) {
          return text.split(/\r?\n/).filter(function (line) {
            if (line.length === 0) return false;
            if (insideExport(line)) return true;
            console.warn('assets.txt: entry ignored, it does not name a file of the export: ' + JSON.stringify(line));
            return false;
          });
        });
      },
      function () {
        throw new Error('assets.txt could not be loaded; the page has to be opened through a web server, not as a file');
      });
  }

  // Fetches every listed file, a few at a time; resolves with [{path, bytes}] once all are in, or rejects naming
  // every file that failed.
  function loadData(paths) {
    page.total = paths.length;
    var files = new Array(paths.length);
    var failures = [];
    var next = 0;
    function progress() {
      say('Loading game data ' + page.loaded + ' / ' + page.total + '…');
    }
    function worker() {
      if (next >= paths.length) return Promise.resolve();
      var index = next++;
      var path = paths[index];
      return fetch(urlOf(path))
        .then(function (response) {
          if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
          return response.arrayBuffer();
        })
        .then(function (buffer) {
          files[index] = { path: path, bytes: new Uint8Array(buffer) };
        }, function (error) {
          var text = 'Missing game data file ' + path + ' (' + error.message + ')';
          console.error(text);
          failures.push(text);
        })
        .then(function () {
          page.loaded++;
          progress();
          return worker();
        });
    }
    progress();
    var workers = [];
    for (var i = 0; i < 6; i++) workers.push(worker());
    return Promise.all(workers).then(function () {
      if (failures.length) throw new Error(failures.join('\n'));
      return files;
    });
  }

  // The engine draws with WebGL 2: without it the game cannot start, and the page says why.
  if (!document.createElement('canvas').getContext('webgl2')) {
    fail('This game needs WebGL 2, which this browser or this machine does not offer.');
    return;
  }

  var engineReady = new Promise(function (resolve, reject) {
    window.Module = {
      canvas: canvas,
      print: function (text) { console.log(text); },
      printErr: function (text) { console.error(text); },
      onCorvexReady: resolve,
      // The browser holds sound back until the first tap, click or key: a quiet line says so until sound plays.
      onCorvexSoundBlocked: function (text) {
        if (document.getElementById('sound-hint')) return;
        var hint = document.createElement('p');
        hint.id = 'sound-hint';
        hint.textContent = text;
        document.body.appendChild(hint);
      },
      onCorvexSoundStarted: function () {
        var hint = document.getElementById('sound-hint');
        if (hint) hint.parentNode.removeChild(hint);
      },
      onAbort: function (what) {
        reject(new Error('The game engine stopped: ' + what));
        if (page.state === 'running') fail('The game engine stopped: ' + what);
      },
    };
    loadScript('socket.io.min.js')
      .then(function () { return loadScript('corvex.js'); })
      .catch(function (error) {
        reject(new Error('The game engine could not be loaded: ' + error.message));
      });
  });

  // Text typed through the system's input methods (CJK, phone keyboards) arrives in a hidden input element that has
  // the focus while an edit box of the game has it; plain key presses reach the engine directly.
  var input = document.createElement('input');
  input.id = 'text-input';
  input.setAttribute('autocomplete', 'off');
  // It takes no taps itself: a tap near the page's corner belongs to the canvas under it (a phone would otherwise
  // hand that tap, and its keyboard, to the input).
  input.style.cssText =
    'position:absolute;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;pointer-events:none;';
  input.tabIndex = -1;
  document.body.appendChild(input);
  var keyTyped = false;
  window.addEventListener('keypress', function () { keyTyped = true; }, true);
  input.addEventListener('input', function (event) {
    if (!event.isComposing && event.data && !keyTyped) Module.corvexTypeText(event.data);
    keyTyped = false;
    if (!event.isComposing) input.value = '';
  });
  input.addEventListener('compositionend', function (event) {
    if (event.data) Module.corvexTypeText(event.data);
    input.value = '';
  });
  function followEditFocus() {
    if (page.state !== 'running' || !Module.corvexEditFocused) return;
    if (Module.corvexEditFocused()) input.focus({ preventScroll: true });
    else if (document.activeElement === input) canvas.focus({ preventScroll: true });
  }
  // After the engine has handled the press in its next frame.
  ['mouseup', 'touchend'].forEach(function (type) {
    canvas.addEventListener(type, function () {
      requestAnimationFrame(function () { requestAnimationFrame(followEditFocus); });
    });
  });

  var data = assetList().then(loadData);
  Promise.all([engineReady, data])
    .then(function (results) {
      var FS = Module.FS;
      results[1].forEach(function (file) {
        var slash = file.path.lastIndexOf('/');
        if (slash > 0) FS.mkdirTree('/' + file.path.substring(0, slash));
        FS.writeFile('/' + file.path, file.bytes);
      });
      say('Starting…');
      return loadScript('runjs.js').catch(function () {
        throw new Error('The game script runjs.js could not be loaded');
      });
    })
    .then(function () {
      if (typeof runJS === 'function' || !scriptCompileError) return;
      return nameCompileError(scriptCompileError).then(function (text) { throw new Error(text); });
    })
    .then(function () {
      page.state = 'running';
      statusLine.textContent = '';
      // game.run() hands the frame loop to the browser. An exception of the game's top level ends the game, as a
      // compile error does; the engine has printed it as the desktop does.
      var uncaught = Module.corvexRun(runJS);
      if (uncaught) fail(uncaught, true);
    })
    .catch(function (error) {
      fail(error.message || String(error));
    });
})();
