// The Live Monitor page's state: the monitor status last read, the activity feed of this visit
// and the delay sent when monitoring starts. Pure functions; the page keeps the state in a reducer.
import { sanitizeText } from "../../charts/text";
import type { MonitorScan, MonitorStatus } from "../../ipc/types";
import type { FindingsLink } from "../../store/store";

/** Entries the feed keeps; the oldest go first. */
export const LIVE_FEED_LIMIT = 100;
/** How often the page reads the monitor status. */
export const LIVE_POLL_MS = 3000;
/** The smallest stored delay that is sent when monitoring starts; below it the backend default applies. */
export const MIN_MONITOR_DELAY_MS = 500;

interface EntryBase {
  /** 1 for the first entry of an empty feed, then one more than the newest entry. */
  id: number;
  /** When the entry was added, ISO-8601 UTC. */
  at: string;
}

/** An entry before it has its place in the feed. */
export type LiveEntry =
  | { kind: "started" | "stopped" }
  | {
      kind: "scan";
      scans: number;
      filesScanned: number;
      newHighRisk: number;
      /** The scan's stored finish time; null when the event holds none. */
      finishedAt: string | null;
    }
  | { kind: "error"; message: string };

export type LiveEvent = EntryBase & LiveEntry;

export interface LiveState {
  /** The last status read; null until the first reply. */
  status: MonitorStatus | null;
  /** Why the last status read failed; cleared by the next good reply. */
  statusError: string | null;
  /** Newest first, at most LIVE_FEED_LIMIT entries. */
  feed: LiveEvent[];
  /** A start or stop is waiting for its reply. */
  busy: boolean;
  /** The `lastError` of the last status read, so that one monitor error enters the feed once. */
  lastErrorSeen: string | null;
}

export const initialLiveState: LiveState = {
  status: null,
  statusError: null,
  feed: [],
  busy: false,
  lastErrorSeen: null,
};

export type LiveAction =
  | { type: "status"; status: MonitorStatus; at: string }
  | { type: "statusFailed"; error: string }
  | { type: "scan"; payload: Partial<MonitorScan> | null; at: string }
  | { type: "started" | "stopped"; status: MonitorStatus; at: string }
  | { type: "failed"; error: string; at: string }
  | { type: "busy"; busy: boolean }
  | { type: "clear" };

/** The feed with `entry` added at the top and cut to its limit. */
export function addEntry(feed: readonly LiveEvent[], entry: LiveEntry, at: string): LiveEvent[] {
  const id = (feed[0]?.id ?? 0) + 1;
  return [{ ...entry, id, at }, ...feed].slice(0, LIVE_FEED_LIMIT);
}

/** A count from an event payload: anything but a finite number counts 0. */
function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** A non-empty text from an event payload, else null. */
function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** A status reply becomes the shown status; a monitor error not seen just before enters the feed. */
function withStatus(state: LiveState, status: MonitorStatus, at: string): LiveState {
  const lastError = status.lastError ?? null;
  const isNew = lastError !== null && lastError !== "" && lastError !== state.lastErrorSeen;
  return {
    ...state,
    status,
    statusError: null,
    lastErrorSeen: lastError,
    feed: isNew ? addEntry(state.feed, { kind: "error", message: lastError }, at) : state.feed,
  };
}

export function liveReducer(state: LiveState, action: LiveAction): LiveState {
  switch (action.type) {
    case "status":
      return withStatus(state, action.status, action.at);
    case "statusFailed":
      return { ...state, statusError: action.error };
    case "scan": {
      const p = action.payload ?? {};
      const entry: LiveEntry = {
        kind: "scan",
        scans: count(p.scans),
        filesScanned: count(p.filesScanned),
        newHighRisk: count(p.newHighRisk),
        finishedAt: text(p.finishedAt),
      };
      return { ...state, feed: addEntry(state.feed, entry, action.at) };
    }
    case "started":
    case "stopped": {
      const next = withStatus(state, action.status, action.at);
      return { ...next, feed: addEntry(next.feed, { kind: action.type }, action.at) };
    }
    case "failed":
      return {
        ...state,
        feed: addEntry(state.feed, { kind: "error", message: action.error }, action.at),
      };
    case "busy":
      return { ...state, busy: action.busy };
    case "clear":
      return { ...state, feed: [] };
  }
}

/**
 * Where a scan entry's "View new high-risk secrets" leads: one row per secret of risk level
 * critical or high first seen by that scan, the secrets its figure counts. The scan stamps its
 * finish time as the first sighting of what it found first, so secrets of earlier scans that still
 * wait are not listed; nor are they when the event names no finish time: there is no link then.
 */
export function newHighRiskLink(finishedAt: string): FindingsLink {
  return { filter: { risk: ["critical", "high"], firstSeen: finishedAt }, view: "unique" };
}

export interface FeedSummary {
  scans: number;
  files: number;
  newHighRisk: number;
}

/** The scan entries of the feed: how many, files scanned and new high-risk findings in all. */
export function feedSummary(feed: readonly LiveEvent[]): FeedSummary {
  const summary: FeedSummary = { scans: 0, files: 0, newHighRisk: 0 };
  for (const entry of feed) {
    if (entry.kind !== "scan") continue;
    summary.scans += 1;
    summary.files += entry.filesScanned;
    summary.newHighRisk += entry.newHighRisk;
  }
  return summary;
}

/**
 * The delay to send when monitoring starts, from the stored `monitorDebounceMs` text: a number of
 * at least 500 is sent (whole milliseconds), anything else sends none, and the backend then uses
 * its default. Values above the backend's maximum are sent and clamped there.
 */
export function monitorDelay(stored: string | null | undefined): number | null {
  const text = (stored ?? "").trim();
  const value = text === "" ? 0 : Number(text);
  if (!Number.isFinite(value) || value < MIN_MONITOR_DELAY_MS) return null;
  // The backend takes whole milliseconds only; a fraction would fail the start.
  return Math.min(Math.floor(value), Number.MAX_SAFE_INTEGER);
}

/** The time of a feed entry: hours, minutes and seconds, two digits each. */
export function feedTime(at: string, lang: string): string {
  const d = new Date(at);
  if (Number.isNaN(d.getTime())) return at;
  return d.toLocaleTimeString(lang === "nl" ? "nl-NL" : "en-GB", {
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
    hour12: false,
  });
}

/** The watched folders as shown: control and bidirectional characters blanked. */
export function watchedFolders(status: MonitorStatus): string[] {
  return status.watched.map(sanitizeText);
}
