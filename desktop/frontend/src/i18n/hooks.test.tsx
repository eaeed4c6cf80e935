import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { formatNumber } from "./format";
import { appStore } from "../store/store";
import { useLang, useTranslate } from "./hooks";

function Label() {
  const t = useTranslate();
  const lang = useLang();
  return <p>{t("scan.lastScan", { when: formatNumber(1234.5, lang) })}</p>;
}

describe("useTranslate and useLang", () => {
  it("redraw the view when the language changes", () => {
    act(() => {
      appStore.getState().setLang("en");
    });
    render(<Label />);
    expect(screen.getByText("Last scan 1,234.5")).toBeInTheDocument();
    act(() => {
      appStore.getState().setLang("nl");
    });
    expect(screen.getByText("Laatste scan 1.234,5")).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("nl");
  });
});
