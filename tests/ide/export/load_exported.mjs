// Runs an exported game script against recording stand-ins for the browser build of the engine and prints what
// the game did, one line per call.
//   node load_exported.mjs web <runjs.js>     classic script: defines runJS(), which takes everything from Module
//   node load_exported.mjs wx <rungame.js>    ES module: runGame(Module, canvas, Audio, Http, SocketIO)
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const [kind, file] = process.argv.slice(2);
const calls = [];
const instances = new WeakMap();  // recorded object -> its class name

function describe(args) {
  return args.map((a) => (instances.has(a) ? `<${instances.get(a)}>` : JSON.stringify(a))).join(', ');
}

// A class whose constructor and every method call are recorded.
function recordingClass(name) {
  return class {
    constructor(...args) {
      calls.push(`new ${name}(${describe(args)})`);
      const object = new Proxy(this, {
        get(target, method) {
          if (method === 'then' || typeof method === 'symbol') return undefined;
          return (...callArgs) => {
            calls.push(`${name}.${method}(${describe(callArgs)})`);
          };
        },
      });
      instances.set(object, name);
      return object;
    }
  };
}

const engineClasses = ['Game', 'Edit', 'Label', 'Scene', 'Node', 'Sprite', 'ProgressBar', 'Slide', 'ScrollBar',
  'ScrollView', 'BulletConeTwist', 'BulletHinge', 'BulletPoint2Point', 'BulletSlider'];

function makeModule(prefix, withMediaAndNet) {
  const Module = { log: (text) => calls.push(`log(${JSON.stringify(text)})`) };
  for (const name of engineClasses) Module[name] = recordingClass(prefix + name);
  if (withMediaAndNet)
    for (const name of ['Audio', 'Http', 'SocketIO']) Module[name] = recordingClass(prefix + name);
  return Module;
}

const source = readFileSync(file, 'utf8');
if (kind === 'web') {
  const context = vm.createContext({ Module: makeModule('Module.', true) });
  vm.runInContext(source, context, { filename: file });
  vm.runInContext('runJS();', context);
} else if (kind === 'wx') {
  const module = await import('data:text/javascript;base64,' + Buffer.from(source).toString('base64'));
  module.runGame(makeModule('Module.', false), { canvas: true }, recordingClass('wx.Audio'),
    recordingClass('wx.Http'), recordingClass('wx.SocketIO'));
} else {
  console.error('usage: load_exported.mjs web|wx <file>');
  process.exit(2);
}
for (const line of calls) console.log(line);
