// Reads sound files' headers with the page's reader (runtime/web/js/library_audio_headers.js), one line per file:
// "<seconds or -1> <channels> <rate>\t<problem>". Arguments: the library, then "<format>:<path>" per file.
import fs from 'fs';
import vm from 'vm';

const [library, ...files] = process.argv.slice(2);
const context = { LibraryManager: { library: {} } };
context.mergeInto = (into, members) => Object.assign(into, members);
vm.createContext(context);
vm.runInContext(fs.readFileSync(library, 'utf8'), context);
const headers = context.LibraryManager.library.$CorvexSoundHeaders;
context.CorvexSoundHeaders = headers;
for (const file of files) {
  const at = file.indexOf(':');
  const format = Number(file.slice(0, at));
  const bytes = new Uint8Array(fs.readFileSync(file.slice(at + 1)));
  const info = headers.soundInfo(bytes, format);
  const seconds = info ? info.frames / info.rate : -1;
  process.stdout.write(`${seconds} ${info ? info.channels : 0} ${info ? info.rate : 0}\t${headers.problemOf(bytes, format)}\n`);
}
