// A stand-in for the desktop shell's bridge, with the shape the shell injects.
import type { Bridge, Listener } from "../ipc/bridge";

export interface Call {
  cmd: string;
  args: object;
}

export interface FakeBridge extends Bridge {
  calls: Call[];
}

/** What the shell's invoke does with a failed command: it rejects with the plain error text. */
export function refuse(text: string): Promise<never> {
  // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
  return Promise.reject(text);
}

/**
 * Installs a bridge on the window. `answer` settles each command: the call resolves with its return
 * value (a rejected promise rejects it). Listener ids are handed out from 1 as the shell does.
 */
export function installBridge(
  answer: (cmd: string, args: object) => unknown = () => null,
): FakeBridge {
  const listeners = new Map<number, Listener>();
  let nextId = 0;
  const calls: Call[] = [];
  const bridge: FakeBridge = {
    calls,
    listeners,
    invoke(cmd, args) {
      calls.push({ cmd, args });
      if (cmd === "plugin:event|listen") {
        nextId += 1;
        return Promise.resolve(nextId);
      }
      return Promise.resolve(answer(cmd, args));
    },
    emit(name, payload) {
      for (const [id, l] of listeners)
        if (l.event === name) l.handler({ event: name, id, payload });
    },
  };
  window.__QVN__ = bridge;
  return bridge;
}
