import { describe, expect, it } from "vitest";
import {
  START_PAGE,
  canGoBack,
  canGoForward,
  goBack,
  goForward,
  navigate,
  normalizeAddress,
  reload,
  startView,
  type BrowserView,
} from "./browserView";

const SEARCH = "https://search.example/";

describe("normalizeAddress", () => {
  it.each([
    ["localhost:5173", "http://localhost:5173"],
    ["LocalHost", "http://LocalHost"],
    ["localhost:3000/app?x=1", "http://localhost:3000/app?x=1"],
    ["192.168.0.2:8080/x", "http://192.168.0.2:8080/x"],
    ["127.0.0.1", "http://127.0.0.1"],
    ["devbox:3000", "http://devbox:3000"],
    ["my_box.lan:8080/", "http://my_box.lan:8080/"],
    ["example.org/docs", "https://example.org/docs"],
    ["example.org", "https://example.org"],
    ["  docs.python.org  ", "https://docs.python.org"],
    ["how to fix this", "https://search.example/?q=how+to+fix+this"],
    ["what is a&b?", "https://search.example/?q=what+is+a%26b%3F"],
    ["config.json is broken", "https://search.example/?q=config.json+is+broken"],
    ["devbox:3", "https://search.example/?q=devbox%3A3"],
    ["", START_PAGE],
    ["   ", START_PAGE],
    ["HTTP://X", "HTTP://X"],
    ["https://example.org/a b", "https://example.org/a b"],
  ])("%j gives %j", (typed, address) => {
    expect(normalizeAddress(typed, SEARCH)).toBe(address);
  });

  it("keeps the search engine's own query keys", () => {
    expect(normalizeAddress("rust async", "https://search.example/find?lang=en")).toBe(
      "https://search.example/find?lang=en&q=rust+async",
    );
  });
});

describe("a browser view's history", () => {
  const go = (view: BrowserView, text: string) => navigate(view, text, SEARCH);

  it("starts on the start page, or on an address opened before it mounted, with only the start page behind it", () => {
    expect(startView(null, SEARCH)).toEqual({
      address: START_PAGE,
      text: "",
      reload: 0,
      history: [START_PAGE],
      position: 0,
    });
    const opened = startView("localhost:8000", SEARCH);
    expect(opened.address).toBe("http://localhost:8000");
    expect(opened.text).toBe("http://localhost:8000");
    expect(opened.history).toEqual([START_PAGE]);
    expect(canGoBack(opened)).toBe(false);
  });

  it("goes Back twice to the first address and the start page, and Forward again", () => {
    const two = go(go(startView(null, SEARCH), "localhost:8000"), "example.org");
    expect(two.address).toBe("https://example.org");
    const once = goBack(two);
    expect([once.address, once.text]).toEqual(["http://localhost:8000", "http://localhost:8000"]);
    const twice = goBack(once);
    expect([twice.address, twice.text]).toEqual([START_PAGE, ""]);
    expect(canGoBack(twice)).toBe(false);
    expect(goBack(twice)).toBe(twice);
    const forward = goForward(twice);
    expect(forward.address).toBe("http://localhost:8000");
    expect(goForward(forward).address).toBe("https://example.org");
    expect(canGoForward(goForward(forward))).toBe(false);
    // Moving leaves the list as it was.
    expect(forward.history).toEqual(two.history);
  });

  it("drops the later entries when it navigates after going Back", () => {
    const three = go(go(go(startView(null, SEARCH), "localhost:1"), "localhost:2"), "localhost:3");
    const branched = go(goBack(goBack(three)), "localhost:9");
    expect(branched.history).toEqual([START_PAGE, "http://localhost:1", "http://localhost:9"]);
    expect(branched.position).toBe(2);
    expect(canGoForward(branched)).toBe(false);
  });

  it("counts every navigation and reload, which recreates the frame", () => {
    let view = startView(null, SEARCH);
    const steps: Array<(v: BrowserView) => BrowserView> = [
      (v) => go(v, "localhost:1"),
      (v) => go(v, ""),
      goBack,
      goForward,
      reload,
    ];
    steps.forEach((step, i) => {
      view = step(view);
      expect(view.reload).toBe(i + 1);
    });
    expect(view.address).toBe(START_PAGE);
    expect(reload(view).history).toBe(view.history);
  });
});
