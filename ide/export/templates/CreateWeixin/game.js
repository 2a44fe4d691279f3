// The mini game's entry: "corvex-wx.js" is the browser build of the engine for the mini game; it loads the files of
// "resource" into the engine's file system as Data/..., and hands over Module and the canvas once the engine is
// ready. "rungame.js" holds the game.
import { runGame } from './rungame.js';

const engine = require('./corvex-wx.js');

engine.start(function (Module, canvas) {
  runGame(Module, canvas, Module.Audio, Module.Http, Module.SocketIO);
});
