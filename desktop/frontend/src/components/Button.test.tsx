import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Search } from "lucide-react";
import { describe, expect, it, vi } from "vitest";
import { Button, IconButton } from "./Button";

describe("Button", () => {
  it.each([
    { name: "loading alone", loading: true, disabled: false, clicks: 1 },
    { name: "loading and disabled", loading: true, disabled: true, clicks: 0 },
    { name: "disabled alone", loading: false, disabled: true, clicks: 0 },
  ])("$name: $clicks click(s) go through", async ({ loading, disabled, clicks }) => {
    const onClick = vi.fn();
    render(
      <Button loading={loading} disabled={disabled} icon={Search} onClick={onClick}>
        Scan
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Scan" });
    await userEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(clicks);
    // While loading the spinner stands in place of the icon.
    expect(button.querySelector(".animate-spin") !== null).toBe(loading);
    expect(button.querySelectorAll("svg")).toHaveLength(1);
  });

  it("submits a form only when given the type submit", async () => {
    const onSubmit = vi.fn((e: { preventDefault(): void }) => {
      e.preventDefault();
    });
    render(
      <form onSubmit={onSubmit}>
        <Button>Plain</Button>
        <Button variant="danger" size="sm">
          Danger
        </Button>
        <Button type="submit" variant="primary">
          Save
        </Button>
      </form>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Plain" }));
    await userEvent.click(screen.getByRole("button", { name: "Danger" }));
    expect(onSubmit).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });
});

describe("IconButton", () => {
  it("is named and titled by its label and never submits", async () => {
    const onSubmit = vi.fn();
    render(
      <form onSubmit={onSubmit}>
        <IconButton icon={Search} label="Search" />
      </form>,
    );
    const button = screen.getByRole("button", { name: "Search" });
    expect(button).toHaveAttribute("title", "Search");
    await userEvent.click(button);
    expect(onSubmit).not.toHaveBeenCalled();
  });
});
