// The shell's native file dialogs. Loaded on first use by the backend client and kept afterwards.
import { invokeCommand } from "./bridge";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}

export interface SaveOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** Shows the open dialog; resolves to the chosen path (or paths), or null when cancelled. */
export function open(options: OpenOptions): Promise<unknown> {
  return invokeCommand("plugin:dialog|open", { options: Object.freeze(options) });
}

/** Shows the save dialog; resolves to the chosen path, or null when cancelled. */
export function save(options: SaveOptions): Promise<unknown> {
  return invokeCommand("plugin:dialog|save", { options: Object.freeze(options) });
}
