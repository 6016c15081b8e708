/*
 * Holds the JavaScript that runs in the page and fills in its secret and handler name. In the
 * page, invoke posts a call as text and decodes the answer from the rejection it gets back,
 * fetching a long list part by part. listen keeps callbacks by event name and tells the host about
 * them, and deliver hands an event to those callbacks. The three are published on window as one
 * frozen object, while the secret and the port stay local to the enclosing function.
 */
#include "bridge_script.hpp"

namespace korvel::shell {

namespace {

// Does nothing without the message handler or when the bridge object already exists. The letter
// after the mark picks the decoding: "o" is JSON, "b" is base64, "p" is an id for fetchParts, and
// any other rejects with the remaining text. toBase64 works in slices of 0x8000 because apply
// passes each byte as an argument, and engines limit how many a call may take. listen stores its
// callback before calling the host, so an early event finds it, and removes it if the call fails.
// deliver walks a copy of the list, so a callback may unlisten while it runs.
constexpr const char* kScript = R"JS((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers["@HANDLER@"];
  if (!port || window.__KORVEL_IPC__) return;
  var secret = "@SECRET@";
  var ANSWER_MARK = "\u001e";
  var PART_COMMAND = ANSWER_MARK + "answer-part";
  var post = port.postMessage.bind(port);
  var listeners = new Map();
  var nextHandler = 1;

  function toBase64(bytes) {
    var out = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }

  // An answer that is a list of bytes arrives as base64 and is handed on as a Uint8Array of the
  // same bytes. A plain list would cost the page a cleared eight-byte slot per byte, and at a
  // flood's pace that garbage, not the terminal, set the page's speed. The engine's own decoder
  // is taken before any page script runs, so none can stand in for it.
  var nativeFromBase64 = typeof Uint8Array.fromBase64 === "function" ? Uint8Array.fromBase64 : null;
  function bytesFromBase64(text) {
    if (nativeFromBase64) return nativeFromBase64.call(Uint8Array, text);
    var binary = atob(text);
    var length = binary.length;
    var bytes = new Uint8Array(length);
    for (var i = 0; i < length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function invoke(cmd, args) {
    var body;
    try {
      if (args instanceof ArrayBuffer) body = "b" + toBase64(new Uint8Array(args));
      else if (ArrayBuffer.isView(args)) body = "b" + toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      else body = "j" + JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject("the arguments of " + cmd + " could not be sent: " + e);
    }
    // Every answer of the host arrives as the text of a refusal that starts with the answer
    // mark; anything else is the engine's own refusal of the call.
    return post(secret + "\n" + String(cmd) + "\n" + body).then(function () {
      throw "the host gave no answer to " + cmd;
    }, function (err) {
      var text = answerText(err);
      if (text.charAt(1) === "p") return fetchParts(cmd, text.slice(2));
      return answerValue(text);
    });
  }

  function answerText(err) {
    var text = err && typeof err.message === "string" ? err.message : String(err);
    if (text.charAt(0) !== ANSWER_MARK) throw text;
    return text;
  }

  function answerValue(text) {
    var kind = text.charAt(1);
    if (kind === "o") return JSON.parse(text.slice(2));
    if (kind === "b") return bytesFromBase64(text.slice(2));
    throw text.slice(2);
  }

  // A long list arrives as an id to fetch it by, in parts that are lists of its elements, one
  // call each ("q" before a part that more follow, "o" before the last), so the page keeps
  // turning between them.
  function fetchParts(cmd, id) {
    var request = secret + "\n" + PART_COMMAND + "\nj" + JSON.stringify({ id: Number(id) });
    var whole = [];
    function next() {
      return post(request).then(function () {
        throw "the host gave no answer to " + cmd;
      }, function (err) {
        var text = answerText(err);
        var kind = text.charAt(1);
        if (kind !== "q" && kind !== "o") throw text.slice(2);
        var part = JSON.parse(text.slice(2));
        for (var i = 0; i < part.length; i++) whole.push(part[i]);
        return kind === "q" ? next() : whole;
      });
    }
    return next();
  }

  function listen(event, callback) {
    var id = nextHandler++;
    var forEvent = listeners.get(event);
    if (!forEvent) { forEvent = new Map(); listeners.set(event, forEvent); }
    forEvent.set(id, callback);
    function unlisten() {
      var current = listeners.get(event);
      if (current && current.delete(id)) {
        if (current.size === 0) listeners.delete(event);
        invoke("plugin:event|unlisten", { event: event, eventId: id }).catch(function () {});
      }
    }
    return invoke("plugin:event|listen", { event: event, handler: id }).then(function () {
      return unlisten;
    }, function (err) {
      forEvent.delete(id);
      throw err;
    });
  }

  function deliver(event, payload) {
    var forEvent = listeners.get(event);
    if (!forEvent) return;
    Array.from(forEvent.entries()).forEach(function (entry) {
      try { entry[1]({ event: event, id: entry[0], payload: payload }); }
      catch (e) { console.error("[bridge] listener of " + event + " failed:", e); }
    });
  }

  Object.defineProperty(window, "__KORVEL_IPC__", {
    value: Object.freeze({ invoke: invoke, listen: listen, deliver: deliver }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

// Replaces every occurrence in place. The searched text must not be empty, because an empty one
// matches at every position and the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

}  // namespace

// Works on a fresh copy of the template, so each call can use another secret. The returned text
// holds that secret in the clear.
std::string bridge_script(const std::string& secret, const std::string& handler_name) {
    std::string script = kScript;
    // Both values land unescaped inside double-quoted JavaScript strings, so they must hold no
    // quote, backslash or line break; the hex digits of make_bridge_secret meet this. A line break
    // in the secret would also upset the message format, where the first newline ends it. The
    // secret goes in first, so a handler placeholder inside it would be replaced by the next line.
    replace_all(script, "@SECRET@", secret);
    replace_all(script, "@HANDLER@", handler_name);
    return script;
}

}  // namespace korvel::shell
