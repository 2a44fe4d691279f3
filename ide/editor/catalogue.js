// Logs the completion catalogue of this runtime: every script class installed on the global object (the runtime's
// classes are its enumerable global functions whose names start with a capital), with its methods.
(function () {
    var classes = [];
    var methods = {};
    Object.keys(globalThis).sort().forEach(function (name) {
        var ctor = globalThis[name];
        if (typeof ctor !== 'function' || !/^[A-Z]/.test(name)) return;
        var names = [];
        var add = function (key) {
            if (key === 'constructor' || names.indexOf(key) >= 0) return;
            names.push(key);
        };
        for (var proto = ctor.prototype; proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
            Object.getOwnPropertyNames(proto).forEach(function (key) {
                var d = Object.getOwnPropertyDescriptor(proto, key);
                if (d && typeof d.value === 'function') add(key);
            });
        }
        Object.getOwnPropertyNames(ctor).forEach(function (key) {
            var d = Object.getOwnPropertyDescriptor(ctor, key);
            if (d && typeof d.value === 'function') add(key);
        });
        classes.push(name);
        methods[name] = names.sort();
    });
    log('CATALOGUE:' + JSON.stringify({classarr: classes, fangfa: methods}));
})();
