// The redaction workflow of the Reports page: the source chosen in the open dialog, the output in
// the save dialog (suggested beside the source), the run and its result or failure.
import { useState } from "react";
import { backend, errorText } from "../../../ipc/client";
import type { RedactionSummary } from "../../../ipc/types";
import { appStore } from "../../../store/store";
import { redactedCopyName, type CopyName } from "../model";

export interface Redaction {
  source: string | null;
  output: string | null;
  /** The suggested copy beside the source; null without a source. */
  suggestion: CopyName | null;
  running: boolean;
  error: string | null;
  result: RedactionSummary | null;
  chooseSource: () => Promise<void>;
  chooseOutput: () => Promise<void>;
  run: () => Promise<void>;
  reset: () => void;
}

/** A dialog that fails to open is reported like any other failure of the page. */
function dialogFailed(e: unknown) {
  appStore.getState().toast(errorText(e), "error");
}

export function useRedaction(): Redaction {
  const [source, setSource] = useState<string | null>(null);
  const [output, setOutput] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<RedactionSummary | null>(null);
  const suggestion = source === null ? null : redactedCopyName(source);

  const chooseSource = async () => {
    try {
      const path = await backend.pickTranscriptFile();
      if (path === null) return;
      setSource(path);
      setOutput(null);
      setResult(null);
      setError(null);
    } catch (e) {
      dialogFailed(e);
    }
  };

  const chooseOutput = async () => {
    if (suggestion === null) return;
    try {
      const path = await backend.pickSavePath(suggestion.path, suggestion.extension);
      if (path === null) return;
      setOutput(path);
      setResult(null);
      setError(null);
    } catch (e) {
      dialogFailed(e);
    }
  };

  const run = async () => {
    if (source === null || output === null) return;
    setRunning(true);
    setError(null);
    try {
      setResult(await backend.redactCopy(source, output));
    } catch (e) {
      setError(errorText(e));
    }
    setRunning(false);
  };

  const reset = () => {
    setSource(null);
    setOutput(null);
    setResult(null);
    setError(null);
  };

  return {
    source,
    output,
    suggestion,
    running,
    error,
    result,
    chooseSource,
    chooseOutput,
    run,
    reset,
  };
}
