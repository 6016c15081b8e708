// Driving the settings dialog: opening one of its sections with Ctrl+, and finding its
// controls by what they show.
import { By, Key } from "selenium-webdriver";
import { countOf, setUpMs } from "./harness.mjs";

// The waits below end as soon as their condition holds; their deadlines are those of a quiet
// machine, stretched with the load when the wait starts (setUpMs).

// An element that the page replaced while it was being looked at ("stale") is a page still
// redrawing: the condition is asked again, as if it did not hold yet.
const untilRedrawn = (condition) => async () => {
  try {
    return await condition();
  } catch (error) {
    if (error?.name === "StaleElementReferenceError") return null;
    throw error;
  }
};

export async function waitFor(driver, what, condition, ms = setUpMs(15000)) {
  await driver.wait(
    untilRedrawn(async () => Boolean(await condition())),
    ms,
    `timed out waiting for ${what}`,
  );
}

export async function find(driver, css, ms = setUpMs(10000)) {
  return driver.wait(
    untilRedrawn(async () => (await driver.findElements(By.css(css)))[0]),
    ms,
    `no element ${css}`,
  );
}

// Opens the dialog when it is closed, then the section with the given id. A loaded page may
// miss a shortcut typed before it was ready for keys: it is typed again, once a second, until the
// dialog shows.
export async function openSettingsSection(driver, id) {
  const dialogShown = async () => (await countOf(driver, "[data-settings-dialog]")) > 0;
  const deadline = Date.now() + setUpMs(15000);
  while (!(await dialogShown())) {
    if (Date.now() >= deadline) throw new Error("the settings dialog did not open on Ctrl+,");
    await driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
    const typed = Date.now();
    while (Date.now() - typed < 1000 && !(await dialogShown())) await new Promise((r) => setTimeout(r, 100));
  }
  await (await find(driver, `[data-settings-section="${id}"]`)).click();
}

// The button under `css` whose text is `name`, once there is one.
export async function buttonNamed(driver, css, name, ms = setUpMs(10000)) {
  return driver.wait(
    untilRedrawn(async () => {
      for (const button of await driver.findElements(By.css(`${css} button`)))
        if ((await button.getText()) === name) return button;
      return null;
    }),
    ms,
    `no button ${name} in ${css}`,
  );
}

// The text of the first element under `css`, or null.
export const textOf = (driver, css) =>
  driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", css);
