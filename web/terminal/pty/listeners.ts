// A list of listeners for one kind of event, called in the order they subscribed.

export interface Disposable {
  dispose(): void;
}

export type Listener<T> = (value: T) => void;

export class ListenerList<T> {
  private listeners: Listener<T>[] = [];

  add(listener: Listener<T>): Disposable {
    this.listeners.push(listener);
    return {
      dispose: () => {
        const at = this.listeners.indexOf(listener);
        if (at >= 0) this.listeners.splice(at, 1);
      },
    };
  }

  // Delivers over a copy, so a listener added or removed meanwhile does not change this delivery.
  // A listener that throws is reported and skipped: it must not stop the others, nor the read loop
  // that delivers terminal output.
  fire(value: T): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(value);
      } catch (error) {
        console.error("Listener error: ", error);
      }
    }
  }
}
