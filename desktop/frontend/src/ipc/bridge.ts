/**
 * The transport to the native side: the one module that touches the desktop shell's bridge.
 *
 * The shell injects, into the top frame of the page it serves from qvn://app/ and before any page
 * script runs, one object on the window:
 *
 *   window.__QVN__ = {
 *     // Calls a command. `cmd` is a program command ("snapshot", "set_status", ...) or one of the
 *     // shell's own: "plugin:event|listen", "plugin:event|unlisten", "plugin:dialog|open",
 *     // "plugin:dialog|save". `args` is a plain JSON object. The promise resolves with the
 *     // command's JSON reply decoded, or rejects with the plain error text (a string).
 *     invoke(cmd: string, args: object): Promise<unknown>,
 *
 *     // Event listeners of the page, by listener id. Filled and emptied by the page only.
 *     listeners: Map<number, { event: string, handler: (message: EventMessage) => void }>,
 *
 *     // Called by the shell (never by the page) to deliver one event. It calls the handler of
 *     // every listener registered for `name` with { event: name, id, payload }.
 *     emit(name: string, payload: unknown): void,
 *   };
 *
 * A reference body of the injected script. How invoke reaches the native side is the shell's own
 * affair (here: a script message handler "qvn" with reply, answering with the JSON text of an
 * envelope {"ok":true,"value":...} or {"ok":false,"error":"text"}); only the object's shape above
 * is the contract with the page.
 *
 *   (() => {
 *     const listeners = new Map();
 *     window.__QVN__ = {
 *       invoke: (cmd, args) =>
 *         window.webkit.messageHandlers.qvn
 *           .postMessage(JSON.stringify({ cmd, args }))
 *           .then((text) => {
 *             const reply = JSON.parse(text);
 *             return reply.ok ? reply.value : Promise.reject(reply.error);
 *           }),
 *       listeners,
 *       emit(name, payload) {
 *         for (const [id, l] of listeners) if (l.event === name) l.handler({ event: name, id, payload });
 *       },
 *     };
 *   })();
 *
 * The shell's own commands:
 *   "plugin:event|listen"   args { event: string }            -> a new listener id (positive integer,
 *                                                                 unique within the page load)
 *   "plugin:event|unlisten" args { event: string, id: number } -> null; the shell forgets the id
 *   "plugin:dialog|open"    args { options: { multiple?: boolean, directory?: boolean,
 *                                   filters?: { name: string, extensions: string[] }[] } }
 *                                                              -> the chosen path, or null when cancelled
 *   "plugin:dialog|save"    args { options: { defaultPath?: string,
 *                                   filters?: { name: string, extensions: string[] }[] } }
 *                                                              -> the chosen path, or null when cancelled
 *
 * The shell delivers the events "scan://progress", "scan://finished", "scan://error" and
 * "monitor://scan" by calling window.__QVN__.emit(name, payload) on the main thread, with the
 * payload as JSON arguments (never spliced into script text). It may skip the call while no
 * listener id is registered for that name.
 *
 * Outside the shell (no window.__QVN__) every command rejects with NOT_IN_SHELL.
 */

export interface EventMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface Listener {
  event: string;
  handler: (message: EventMessage) => void;
}

export interface Bridge {
  invoke(cmd: string, args: object): Promise<unknown>;
  listeners: Map<number, Listener>;
  emit(name: string, payload: unknown): void;
}

declare global {
  interface Window {
    __QVN__?: Bridge;
  }
}

export const NOT_IN_SHELL = "Backend not available (not running inside the desktop app).";

function bridge(): Bridge | undefined {
  return typeof window === "undefined" ? undefined : window.__QVN__;
}

/** True when the page runs inside the desktop shell (the bridge object is on the window). */
export function isDesktopShell(): boolean {
  return typeof window !== "undefined" && "__QVN__" in window;
}

/**
 * The one call path of every command. Inside the shell it returns the bridge's promise unchanged;
 * outside it a promise rejected with an Error whose message is NOT_IN_SHELL.
 */
export function invokeCommand(name: string, args: object): Promise<unknown> {
  const b = bridge();
  if (!isDesktopShell() || b === undefined) {
    return Promise.reject(new Error(NOT_IN_SHELL));
  }
  return b.invoke(name, args);
}

/** Ends a subscription. Never rejects; calling it again does nothing more. */
export type Unsubscribe = () => Promise<void>;

const noop: Unsubscribe = () => Promise.resolve();

/**
 * Subscribes `handler` to the event `name`; the handler receives the payload alone. Outside the
 * shell it resolves to a function that does nothing. A failure to register rejects with the
 * shell's error.
 */
export async function listen(
  name: string,
  handler: (payload: never) => void,
): Promise<Unsubscribe> {
  const b = bridge();
  if (!isDesktopShell() || b === undefined) return noop;
  const id = (await b.invoke("plugin:event|listen", { event: name })) as number;
  b.listeners.set(id, {
    event: name,
    handler: (message) => {
      handler(message.payload as never);
    },
  });
  let ended = false;
  return async () => {
    if (ended) return;
    ended = true;
    b.listeners.delete(id);
    try {
      await b.invoke("plugin:event|unlisten", { event: name, id });
    } catch {
      // The page no longer receives the event either way.
    }
  };
}
