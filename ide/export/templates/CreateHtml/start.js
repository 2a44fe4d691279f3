// Loads the browser build of the engine ("corvex.js", which provides Module), hands it the list of data files and
// runs the game from "runjs.js". Without the engine build the page says so.
(function () {
  var status = document.getElementById('status');

  function say(text) {
    status.textContent = text;
  }

  function load(src, done, failed) {
    var script = document.createElement('script');
    script.src = src;
    script.onload = done;
    script.onerror = failed;
    document.body.appendChild(script);
  }

  load('corvex.js', function () {
    fetch('assets.txt')
      .then(function (response) { return response.ok ? response.text() : ''; })
      .catch(function () { return ''; })
      .then(function (list) {
        Module.assets = list.split('\n').filter(function (line) { return line.length > 0; });
        Module.canvas = document.getElementById('canvas');
        load('runjs.js', function () { runJS(); }, function () {
          say('The game script runjs.js could not be loaded.');
        });
      });
  }, function () {
    say('This page needs the browser build of the game engine (corvex.js), which this export does not include. ' +
        '本页面需要游戏引擎的浏览器版本 (corvex.js)，此导出不包含它。');
  });
})();
