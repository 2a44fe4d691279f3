// The completion catalogue shipped beside Trenvio names every class and method that a running Corvex defines.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "tests/support/corvex_runner.h"

namespace {

// Walks every global property, enumerable or not; the standard built-ins are the only capitalised functions that
// are not the runtime's.
const char kListClasses[] = R"JS(
var builtins = ['Object', 'Function', 'Array', 'Number', 'Boolean', 'String', 'Symbol', 'Date', 'Promise', 'RegExp',
  'Error', 'AggregateError', 'EvalError', 'RangeError', 'ReferenceError', 'SyntaxError', 'TypeError', 'URIError',
  'ArrayBuffer', 'SharedArrayBuffer', 'DataView', 'Uint8Array', 'Int8Array', 'Uint16Array', 'Int16Array',
  'Uint32Array', 'Int32Array', 'Float32Array', 'Float64Array', 'Uint8ClampedArray', 'BigUint64Array',
  'BigInt64Array', 'Map', 'Set', 'WeakMap', 'WeakSet', 'WeakRef', 'FinalizationRegistry', 'BigInt', 'Proxy'];
var found = {};
Object.getOwnPropertyNames(globalThis).forEach(function (name) {
  var d = Object.getOwnPropertyDescriptor(globalThis, name);
  if (!d || typeof d.value !== 'function' || !/^[A-Z]/.test(name) || builtins.indexOf(name) >= 0) return;
  var methods = [];
  for (var p = d.value.prototype; p && p !== Object.prototype; p = Object.getPrototypeOf(p))
    for (var key in Object.getOwnPropertyDescriptors(p))
      if (key !== 'constructor' && typeof Object.getOwnPropertyDescriptor(p, key).value === 'function')
        methods.push(key);
  found[name] = methods;
});
log(JSON.stringify(found));
)JS";

// The check runs one way: each class the running Corvex reports must be in "classarr", and each of
// its methods must be in that class's "fangfa" list. Entries that the catalogue has and the
// runtime lacks do not fail the test.
TEST(Catalogue, NamesEveryClassAndMethodOfTheRuntime) {
    const std::string logs = testsupport::scriptLogs(kListClasses);
    // The script logs a single JSON line, and trimming removes the whitespace around it. Output
    // that is not a JSON object parses to an empty object, which the next assertion reports
    // together with the raw logs.
    const QJsonObject running = QJsonDocument::fromJson(QByteArray::fromStdString(logs).trimmed()).object();
    ASSERT_FALSE(running.isEmpty()) << logs;
    // Requiring "Sprite" catches a run whose script found no runtime classes at all; without it,
    // the loop below would check nothing and pass.
    ASSERT_TRUE(running.contains("Sprite"));

    // CATALOGUE_FILE is a macro set at build time that names the shipped catalogue. If the file is
    // missing, open fails and the test stops here.
    QFile file(CATALOGUE_FILE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject catalogue = QJsonDocument::fromJson(file.readAll()).object();
    QSet<QString> classes;
    for (const QJsonValue& name : catalogue.value("classarr").toArray()) classes.insert(name.toString());
    const QJsonObject methods = catalogue.value("fangfa").toObject();
    for (const QString& name : running.keys()) {
        EXPECT_TRUE(classes.contains(name)) << name.toStdString();
        QSet<QString> listed;
        // If the catalogue has no entry for a class, value() gives an undefined value whose array
        // is empty. Each method of that class then fails on its own line.
        for (const QJsonValue& method : methods.value(name).toArray()) listed.insert(method.toString());
        for (const QJsonValue& method : running.value(name).toArray())
            EXPECT_TRUE(listed.contains(method.toString()))
                << name.toStdString() << "." << method.toString().toStdString();
    }
}

}  // namespace
