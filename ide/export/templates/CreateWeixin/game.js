// The mini game's entry: the browser build of the engine ("corvex-wx.js") provides Module, Audio, Http and SocketIO;
// "rungame.js" holds the game. Without the engine build the mini game says so.
import { runGame } from './rungame.js';

let engine = null;
try {
  engine = require('./corvex-wx.js');
} catch (e) {
  engine = null;
}

if (engine) {
  runGame(engine.Module, wx.createCanvas(), engine.Audio, engine.Http, engine.SocketIO);
} else {
  console.error('This mini game needs the browser build of the game engine (corvex-wx.js), which this export does ' +
                'not include. 此小游戏需要游戏引擎的浏览器版本 (corvex-wx.js)，此导出不包含它。');
}
