// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";

import { mount, unmountAll } from "../testing/dom";
import { artClock } from "./artClock";
import { pulseOpacity, spinAngle } from "./breathing";
import { PulsingDot, Spinner } from "./ClockMotion";

afterEach(unmountAll);

describe("status marks moved by the art's clock", () => {
  it.each([
    [0, 0, 1],
    [250, 90, 1 - 0.5 * ((1 - Math.SQRT1_2) / 2)],
    [500, 180, 0.75],
    [1000, 0, 0.5],
    [-250, 270, 1 - 0.5 * ((1 - Math.SQRT1_2) / 2)],
  ])("at %i ms: turned %i degrees, a pulse at %f", (now, angle, opacity) => {
    expect(spinAngle(now)).toBeCloseTo(angle, 6);
    expect(pulseOpacity(now)).toBeCloseTo(opacity, 6);
  });

  it("runs no CSS animation, and a dot that is not pulsing stands at full strength", () => {
    const { host } = mount(
      <>
        <Spinner label="running" />
        <PulsingDot pulsing={false} />
      </>,
    );
    const spinner = host.querySelector("[role=img]") as HTMLElement;
    expect(spinner.getAttribute("aria-label")).toBe("running");
    expect(spinner.style.transform).toMatch(/^rotate\(/);
    expect(spinner.style.animation ?? "").toBe("");
    expect((host.querySelector("span[aria-hidden]") as HTMLElement).style.opacity).toBe("1.000");
  });

  it("leaves the clock when the dot stops pulsing", () => {
    const clock = artClock() as unknown as { draws: Set<unknown> };
    const before = clock.draws.size;
    const mounted = mount(<PulsingDot pulsing />);
    expect(clock.draws.size).toBe(before + 1);
    mounted.render(<PulsingDot pulsing={false} />);
    expect(clock.draws.size).toBe(before);
  });
});
