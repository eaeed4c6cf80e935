// Small discovery replies for the scan-setup tests.
import type { SourceArea, SourceRoot } from "../../ipc/types";

export function area(id: string, change: Partial<SourceArea> = {}): SourceArea {
  return {
    id,
    agent: id.startsWith("codex.") ? "codex" : "claude_code",
    label: id,
    path: `/home/u/${id}`,
    exists: true,
    readable: true,
    files: 1,
    bytes: 100,
    sessions: 0,
    compressed_files: 0,
    last_modified: null,
    default_enabled: true,
    deep_only: false,
    description: "",
    skipped_links: 0,
    ...change,
  };
}

export function root(
  agent: SourceRoot["agent"],
  areas: SourceArea[],
  change: Partial<SourceRoot> = {},
): SourceRoot {
  return {
    agent,
    root: `/home/u/.${agent}`,
    root_origin: "default",
    exists: true,
    status: "supported",
    areas,
    files: areas.reduce((n, a) => n + a.files, 0),
    bytes: areas.reduce((n, a) => n + a.bytes, 0),
    sessions: areas.reduce((n, a) => n + a.sessions, 0),
    last_modified: null,
    format_hint: "jsonl",
    ...change,
  };
}

/** Claude Code with a default, an opt-in and a deep-only area; Codex with two default areas. */
export const TWO_AGENTS: SourceRoot[] = [
  root("claude_code", [
    area("claude.projects", { files: 10, bytes: 4000, sessions: 8 }),
    area("claude.backups", { default_enabled: false, files: 2, bytes: 50 }),
    area("claude.history", { files: 1, bytes: 300 }),
    area("claude.debug", { default_enabled: false, deep_only: true, files: 5, bytes: 9000 }),
  ]),
  root("codex", [
    area("codex.sessions", { files: 3, bytes: 700, sessions: 3 }),
    area("codex.history", { files: 1, bytes: 20 }),
  ]),
];
